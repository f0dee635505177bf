import { afterEach, expect, test, vi } from 'vitest';
import { lireFichierDataUrl } from './fichiers';

/** A file reader that answers with the given outcome once asked to read. */
function lecteurQui(issue: 'lit' | 'rien' | 'echoue' | 'leve') {
  return class {
    result: unknown = null;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onabort: (() => void) | null = null;
    readAsDataURL() {
      if (issue === 'leve') throw new Error('illisible');
      queueMicrotask(() => {
        if (issue === 'echoue') return this.onerror?.();
        this.result = issue === 'lit' ? 'data:image/png;base64,AAAA' : null;
        this.onload?.();
      });
    }
  };
}

afterEach(() => vi.unstubAllGlobals());

test.each([
  ['lit', 'data:image/png;base64,AAAA'],
  ['rien', ''],
] as const)('un fichier lu (%s) donne son URL de données', async (issue, attendu) => {
  vi.stubGlobal('FileReader', lecteurQui(issue));
  await expect(lireFichierDataUrl(new Blob(['x']))).resolves.toBe(attendu);
});

test.each(['echoue', 'leve'] as const)('une lecture impossible (%s) rejette avec le message français', async (issue) => {
  vi.stubGlobal('FileReader', lecteurQui(issue));
  await expect(lireFichierDataUrl(new Blob(['x']))).rejects.toThrow('Lecture du fichier impossible.');
});
