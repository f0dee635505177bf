import { defineConfig } from 'vitest/config';

// Runs the documents benchmark on demand (never part of the test suite): see bench/documents.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/documents.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
