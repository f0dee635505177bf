// Bookkeeping around the user's update checks, all in local storage: the 30-day reminder, the
// date of the last successful check and the one-time welcome after an update. Storage that
// fails never surfaces: the reminder stays quiet and the welcome does not show.
import { configApplication, texteDateFr } from '../catalogue';
import { comparerVersions } from './versions';

export const CLE_DERNIERE_VERIFICATION_MAJ = 'kestro-last-update-check-ms';
export const CLE_ANCRE_RAPPEL_MAJ = 'kestro-update-anchor-init-ms';
export const CLE_DERNIERE_VERSION_VUE = 'kestro-last-seen-app-version';
export const CLE_BIENVENUE_MAJ = 'kestro-post-update-welcome-version';

/** 720 hours: the reminder shows after more than this without a successful check. */
export const intervalleRappelMajMs = 720 * 60 * 60 * 1000;

function stockage(): Storage {
  return globalThis.localStorage;
}

/** A stored time in epoch ms, or null when it is not a finite number above 0. */
function tempsPositif(texte: string | null): number | null {
  if (texte === null) return null;
  const valeur = Number(texte);
  return Number.isFinite(valeur) && valeur > 0 ? valeur : null;
}

/** Whether the reminder dot is due. The first evaluation on a device only sets the anchor. */
export function rappelMajDu(maintenant: number = Date.now()): boolean {
  try {
    const s = stockage();
    const derniere = tempsPositif(s.getItem(CLE_DERNIERE_VERIFICATION_MAJ));
    if (derniere !== null) return maintenant - derniere > intervalleRappelMajMs;
    const ancre = s.getItem(CLE_ANCRE_RAPPEL_MAJ);
    if (ancre === null) {
      s.setItem(CLE_ANCRE_RAPPEL_MAJ, String(maintenant));
      return false;
    }
    const debut = tempsPositif(ancre);
    return debut !== null && maintenant - debut > intervalleRappelMajMs;
  } catch {
    return false;
  }
}

/** Records a successful check (an answer that parsed); a refused write is ignored. */
export function noterVerificationMaj(maintenant: number = Date.now()): void {
  try {
    stockage().setItem(CLE_DERNIERE_VERIFICATION_MAJ, String(maintenant));
  } catch {
    /* the reminder keeps counting from the earlier reference */
  }
}

/** Local "JJ/MM/AAAA" of the last successful check, or null. */
export function dateDerniereVerificationMaj(): string | null {
  try {
    const temps = tempsPositif(stockage().getItem(CLE_DERNIERE_VERIFICATION_MAJ));
    if (temps === null) return null;
    const date = new Date(temps);
    return texteDateFr(date.getDate(), date.getMonth() + 1, date.getFullYear());
  } catch {
    return null;
  }
}

/** The version whose welcome card should show, or null (first installation, downgrade, same version). */
export function versionNouvellementInstallee(): string | null {
  const v = configApplication.version;
  try {
    const s = stockage();
    if (s.getItem(CLE_BIENVENUE_MAJ) === v) return v;
    const vue = s.getItem(CLE_DERNIERE_VERSION_VUE);
    if (vue !== null && vue !== v && comparerVersions(v, vue) === 1) {
      s.setItem(CLE_DERNIERE_VERSION_VUE, v);
      s.setItem(CLE_BIENVENUE_MAJ, v);
      return v;
    }
    s.setItem(CLE_DERNIERE_VERSION_VUE, v);
    return null;
  } catch {
    return null;
  }
}

/** The welcome card was read or closed: it stays away after a restart. */
export function acquitterBienvenueMaj(): void {
  try {
    const s = stockage();
    s.removeItem(CLE_BIENVENUE_MAJ);
    s.setItem(CLE_DERNIERE_VERSION_VUE, configApplication.version);
  } catch {
    /* the card shows again at the next start: nothing is lost */
  }
}
