import { defineConfig } from 'vitest/config';

// Runs the LAN exchange benchmark on demand (never part of the test suite): see bench/lan-boucle.bench.ts.
export default defineConfig({
  test: {
    include: ['bench/lan-boucle.bench.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
