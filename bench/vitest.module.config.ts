import { defineConfig } from 'vitest/config';

// Runs the module screen benchmark on demand (never part of the test suite): see bench/module.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/module.bench.ts'],
    environment: 'node',
    testTimeout: 3_600_000,
    hookTimeout: 300_000,
  },
});
