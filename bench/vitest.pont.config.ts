import { defineConfig } from 'vitest/config';

// Runs the bridge benchmark on demand (never part of the test suite): see bench/pont.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/pont.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
