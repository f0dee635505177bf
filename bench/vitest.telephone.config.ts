import { defineConfig } from 'vitest/config';

// Runs the staff phone benchmark on demand (never part of the test suite): see bench/telephone.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/telephone.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
