import { defineConfig } from 'vitest/config';

// Runs the sync package benchmark on demand (never part of the test suite): see bench/paquets.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/paquets.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
