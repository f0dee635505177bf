// Test helper: the file choosers a page opens, caught while a key opens them.
import type { FileChooser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';

/**
 * Listens to the page's file choosers for the whole block of tests it is called in: chromium's
 * interception of choosers then stays on (turned on afresh for each wait, it races the key press).
 * Gives the function that presses a key on the focused control and returns the chooser it opens.
 */
export function selecteursDeFichiers(page: () => Page): (touche: string) => Promise<FileChooser> {
  const selecteurs: FileChooser[] = [];
  const noter = (selecteur: FileChooser) => selecteurs.push(selecteur);
  beforeAll(() => {
    page().on('filechooser', noter);
  });
  afterAll(() => {
    page().off('filechooser', noter);
  });
  return async (touche) => {
    const avant = selecteurs.length;
    await page().keyboard.press(touche);
    await expect.poll(() => selecteurs.length).toBe(avant + 1);
    return selecteurs[avant]!;
  };
}
