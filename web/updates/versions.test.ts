import { describe, expect, it } from 'vitest';
import { comparerVersions } from './versions';

describe('comparerVersions', () => {
  it.each([
    ['2.3.0', '2.2.0', 1],
    ['2.2.0', '2.3.0', -1],
    ['2.2.0', '2.2.0', 0],
    ['v2.10.0', '2.9.9', 1], // numbers, not text
    ['2.2', '2.2.0', 0], // a missing part counts 0
    ['2.2.0.1', '2.2.0', 0], // parts after the third are ignored
    ['2.x.1', '2.0.1', 0], // a part without digits counts 0
    ['V3', '2.99.99', 1],
    ['2.2.1rc', '2.2.1', 0], // the leading digits of a part
    ['', '0.0.0', 0],
    [null, '0.0.1', -1],
    ['10.0.0', '9.0.0', 1],
  ])('%s against %s gives %d', (a, b, attendu) => {
    expect(comparerVersions(a, b)).toBe(attendu);
  });
});
