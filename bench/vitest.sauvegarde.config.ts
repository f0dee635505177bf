import { defineConfig } from 'vitest/config';

// Runs the backup benchmark on demand (never part of the test suite): see bench/sauvegarde.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/sauvegarde.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
