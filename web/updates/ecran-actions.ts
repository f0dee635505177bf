// What the Updates screen does when its buttons are pressed, apart from drawing: the check, the
// installation, the retry and the Android installation that waited for permission. The check and
// the installation exclude each other; a call during a run returns at once.
import type { ResultatNatif } from '../bridge';
import type { CategorieChangement } from './journal-nouveautes';
import { empreinteManifeste, type ManifesteMaj } from './manifeste';
import type { DemandeMiseAJour, ProgressionMaj, ResultatInstallationMaj } from './installation';
import type { ResultatVerificationMaj } from './verification';

export type FiltreNouveautes = 'Tout' | CategorieChangement;
export const filtresNouveautes: readonly FiltreNouveautes[] = ['Tout', 'Nouveautés', 'Améliorations', 'Corrections'];

export const MESSAGE_VERIFICATION_EN_COURS = 'Vérification ponctuelle auprès de KESTRO en cours…';

export interface EtatEcranMaj {
  filtre: FiltreNouveautes;
  verificationEnCours: boolean;
  installationEnCours: boolean;
  statut: string;
  erreur: string;
  /** The verified manifest offered for installation. */
  manifeste: ManifesteMaj | null;
  /** A newer verified version this account may not install (installing is for settings managers). */
  versionReservee: string | null;
  progression: ProgressionMaj | null;
  installationAndroid: { chemin: string; sha256: string } | null;
}

export function etatEcranMajInitial(): EtatEcranMaj {
  return {
    filtre: 'Tout',
    verificationEnCours: false,
    installationEnCours: false,
    statut: '',
    erreur: '',
    manifeste: null,
    versionReservee: null,
    progression: null,
    installationAndroid: null,
  };
}

export interface ServicesEcranMaj {
  verifier: () => Promise<ResultatVerificationMaj>;
  installer: (demande: DemandeMiseAJour) => Promise<ResultatInstallationMaj>;
  lancerApk: (chemin: string, sha256: string) => Promise<ResultatNatif>;
}

export interface ContexteEcranMaj {
  /** The latest state (not the one of the render that started the action). */
  lire: () => EtatEcranMaj;
  modifier: (changements: Partial<EtatEcranMaj>) => void;
  services: ServicesEcranMaj;
  utilisateur: string;
  /** Whether this account may install (the right to manage the settings). */
  peutInstaller: boolean;
  onRappelAcquitte?: () => void;
}

function texteEchec(erreur: unknown, prefixe: string): string {
  const detail = erreur instanceof Error ? erreur.message : typeof erreur === 'string' ? erreur : '';
  return detail ? `${prefixe} : ${detail}` : `${prefixe}.`;
}

export async function verifierDepuisEcran(ctx: ContexteEcranMaj): Promise<void> {
  const etat = ctx.lire();
  if (etat.verificationEnCours || etat.installationEnCours) return;
  ctx.modifier({ verificationEnCours: true, erreur: '', statut: MESSAGE_VERIFICATION_EN_COURS });
  try {
    let resultat: ResultatVerificationMaj;
    try {
      resultat = await ctx.services.verifier();
    } finally {
      // A check that fails acknowledges the reminder too: the user did ask.
      ctx.onRappelAcquitte?.();
    }
    if (!resultat.ok) {
      ctx.modifier({ statut: '', erreur: resultat.message });
      return;
    }
    const disponible = resultat.miseAJourDisponible && resultat.manifeste ? resultat.manifeste : null;
    ctx.modifier({
      manifeste: disponible && ctx.peutInstaller ? disponible : null,
      versionReservee: disponible && !ctx.peutInstaller ? resultat.derniereVersion : null,
      statut: resultat.message,
    });
  } catch (erreur) {
    ctx.modifier({ statut: '', erreur: texteEchec(erreur, 'La vérification a échoué') });
  } finally {
    ctx.modifier({ verificationEnCours: false });
  }
}

export async function installerDepuisEcran(ctx: ContexteEcranMaj): Promise<void> {
  const { manifeste, installationEnCours } = ctx.lire();
  if (!manifeste || installationEnCours || !ctx.peutInstaller) return;
  ctx.modifier({ installationEnCours: true, erreur: '', installationAndroid: null });
  try {
    const resultat = await ctx.services.installer({
      manifeste,
      utilisateur: ctx.utilisateur,
      onProgression: (progression) => ctx.modifier({ progression }),
    });
    const changements: Partial<EtatEcranMaj> = {};
    if (resultat.permissionRequise && resultat.cheminLocal) {
      changements.installationAndroid = { chemin: resultat.cheminLocal, sha256: empreinteManifeste(manifeste) };
    }
    // The outcome replaces the status in every case, so a failure never sits under the
    // earlier "version available" line.
    changements.statut = resultat.message;
    if (!resultat.ok) changements.erreur = resultat.message;
    ctx.modifier(changements);
  } catch (erreur) {
    const message = texteEchec(erreur, "L'installation a été interrompue");
    ctx.modifier({ statut: message, erreur: message });
  } finally {
    ctx.modifier({ installationEnCours: false });
  }
}

/** "Réessayer": the installation again when a manifest is held, else the check. */
export function reessayerDepuisEcran(ctx: ContexteEcranMaj): Promise<void> {
  return ctx.lire().manifeste ? installerDepuisEcran(ctx) : verifierDepuisEcran(ctx);
}

export async function lancerInstallationAndroidDepuisEcran(ctx: ContexteEcranMaj): Promise<void> {
  const attente = ctx.lire().installationAndroid;
  if (!attente) return;
  const resultat = await ctx.services.lancerApk(attente.chemin, attente.sha256);
  ctx.modifier({
    ...(resultat.ok && !resultat.permissionRequise ? { installationAndroid: null } : {}),
    statut: resultat.message,
  });
}

/** The test id word of a filter: lower case, without accents. */
export function idFiltre(filtre: FiltreNouveautes): string {
  return 'filtre-maj-' + filtre.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}
