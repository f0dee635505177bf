// The owner's account, created once at the end of the set-up wizard together with the first
// organisation settings and the journal's first row.
import { baseLocale, genererSelHex, genererUuid, hacherPbkdf2, journaliser } from '../store';
import type { Structure } from '../settings';
import type { Compte } from '../team';

/** The owner's account with exactly the members it is created with (no password, no secret). */
export function compteProprietaire(
  identifiant: string,
  nomComplet: string,
  selHex: string,
  pinHashHex: string,
  maintenant: Date = new Date(),
): Compte {
  return {
    id: genererUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nomComplet || identifiant,
    role: 'proprietaire',
    sel_hex: selHex,
    pin_hash_hex: pinHashHex,
    actif: true,
    cree_le: maintenant.toISOString(),
  };
}

/**
 * Hashes the PIN, then writes the account, the settings and the "INITIALISATION" row in one
 * transaction: when any of them fails, none is kept and the device still shows the wizard.
 */
export async function enregistrerCompteProprietaire(
  identifiantSaisi: string,
  pin: string,
  structure: Structure,
  hacher: (pin: string, selHex: string) => Promise<string> = hacherPbkdf2,
): Promise<Compte> {
  const identifiant = identifiantSaisi.trim();
  const sel = genererSelHex();
  const empreinte = await hacher(pin, sel);
  const signataire = typeof structure.signataireNom === 'string' ? structure.signataireNom.trim() : '';
  const compte = compteProprietaire(identifiant, signataire, sel, empreinte);
  await baseLocale.transaction('rw', baseLocale.comptes, baseLocale.parametres, baseLocale.journal, async () => {
    await baseLocale.comptes.add(compte);
    await baseLocale.parametres.put({ cle: 'structure', valeur: structure });
    await journaliser(identifiant, 'INITIALISATION', 'appareil_maitre', String(structure.nomOrganisme ?? ''));
  });
  return compte;
}
