import { defineConfig } from 'vitest/config';

// End-to-end tests: real Debian chromium over pages served on loopback; run one file at a time.
export default defineConfig({
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A small CI machine can take seconds to save and redraw: polls wait up to 15 s, not 1 s.
    expect: { poll: { timeout: 15_000 } },
  },
});
