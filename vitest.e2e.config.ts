import { configDefaults, defineConfig } from 'vitest/config';

/**
 * Files that spend much of their time waiting on purpose (a host frozen, a link cut, a pull or the
 * owner's snapshots held, a 15 s or 30 s bound running out): `scripts/test.sh` runs them in a lane
 * of their own, beside the others, so the whole run does not add their waits up.
 * `KESTRO_E2E_VOIE` names the lane: "attentes" for these, "autres" for the rest; unset, every file.
 */
export const fichiersAttentes = [
  'e2e/telephone-attente.test.ts',
  'e2e/equipe-revocations.test.ts',
  'e2e/lot-wifi-equipe.test.ts',
  'e2e/telephone-gardes.test.ts',
  'e2e/equipe-acceptations.test.ts',
];

const voie = process.env.KESTRO_E2E_VOIE;

// End-to-end tests: real Debian chromium over pages served on loopback; run one file at a time.
export default defineConfig({
  test: {
    include: voie === 'attentes' ? fichiersAttentes : ['e2e/**/*.test.ts'],
    exclude: voie === 'autres' ? [...configDefaults.exclude, ...fichiersAttentes] : configDefaults.exclude,
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A small CI machine can take seconds to save and redraw: polls wait up to 15 s, not 1 s.
    expect: { poll: { timeout: 15_000 } },
  },
});
