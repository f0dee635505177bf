// Test helper: past the owner set-up wizard of an empty profile, through the screen itself.
import type { Page } from 'playwright-core';

export interface OptionsProprietaire {
  identifiant?: string;
  /** Six digits. */
  pin?: string;
  /** A code of the country list ("CG" when not given). */
  paysCode?: string;
  nomOrganisme?: string;
  signataireNom?: string;
}

export const PIN_PROPRIETAIRE_ESSAI = '246810';

/**
 * Completes the wizard shown by a page on an empty profile and waits until the dashboard shows.
 * Hashing the PIN takes 600,000 PBKDF2 rounds: allow a generous time-out.
 */
export async function creerProprietaire(page: Page, options: OptionsProprietaire = {}, delaiMs = 60_000): Promise<void> {
  await page.getByTestId('champ-identifiant').waitFor({ timeout: delaiMs });
  await page.getByTestId('champ-identifiant').fill(options.identifiant ?? 'proprietaire');
  await page.getByTestId('champ-pin').fill(options.pin ?? PIN_PROPRIETAIRE_ESSAI);
  if (options.paysCode) await page.getByTestId('champ-pays').selectOption(options.paysCode);
  if (options.nomOrganisme !== undefined || options.signataireNom !== undefined) {
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    if (options.nomOrganisme !== undefined) await page.locator('#init-org').fill(options.nomOrganisme);
    if (options.signataireNom !== undefined) await page.locator('#init-sign').fill(options.signataireNom);
  }
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.locator('.kestro-dashboard').waitFor({ timeout: delaiMs });
}

/** Unlocks the lock screen with a PIN typed in its field, and waits for the dashboard. */
export async function deverrouiller(page: Page, pin: string = PIN_PROPRIETAIRE_ESSAI, delaiMs = 60_000): Promise<void> {
  await page.getByTestId('login-pin').fill(pin);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.locator('.kestro-dashboard').waitFor({ timeout: delaiMs });
}

/**
 * From whatever the page shows after loading (wizard, lock screen or dashboard) to the
 * dashboard: creates the owner on an empty profile, unlocks a locked one.
 */
export async function entrerDansApplication(page: Page, options: OptionsProprietaire = {}, delaiMs = 60_000): Promise<void> {
  const assistant = page.getByTestId('champ-identifiant');
  const verrou = page.getByTestId('ecran-connexion');
  const tableau = page.locator('.kestro-dashboard');
  await assistant.or(verrou).or(tableau).first().waitFor({ timeout: delaiMs });
  if (await assistant.isVisible()) await creerProprietaire(page, options, delaiMs);
  else if (await verrou.isVisible()) await deverrouiller(page, options.pin ?? PIN_PROPRIETAIRE_ESSAI, delaiMs);
}
