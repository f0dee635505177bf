import { defineConfig } from 'vitest/config';

// Runs the store benchmark on demand (never part of the test suite): see bench/store.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/store.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
