import { describe, expect, it, vi } from 'vitest';
import {
  MESSAGE_VERIFICATION_EN_COURS,
  etatEcranMajInitial,
  idFiltre,
  installerDepuisEcran,
  lancerInstallationAndroidDepuisEcran,
  reessayerDepuisEcran,
  verifierDepuisEcran,
  filtresNouveautes,
  type ContexteEcranMaj,
  type EtatEcranMaj,
  type ServicesEcranMaj,
} from './ecran-actions';
import type { ResultatInstallationMaj } from './installation';
import { manifesteSigne } from './manifestes-signes.test-outils';
import type { ResultatVerificationMaj } from './verification';

const manifeste = manifesteSigne();
const disponible: ResultatVerificationMaj = {
  ok: true,
  miseAJourDisponible: true,
  versionActuelle: '2.2.0',
  derniereVersion: '2.3.0',
  manifeste,
  message: 'Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.',
};

/** A screen context over a plain state, recording every state it went through. */
function ecran(services: Partial<ServicesEcranMaj>, options: Partial<Pick<ContexteEcranMaj, 'peutInstaller'>> & { etat?: Partial<EtatEcranMaj> } = {}) {
  let etat: EtatEcranMaj = { ...etatEcranMajInitial(), ...options.etat };
  const etats: EtatEcranMaj[] = [];
  const onRappelAcquitte = vi.fn();
  const ctx: ContexteEcranMaj = {
    lire: () => etat,
    modifier: (changements) => {
      etat = { ...etat, ...changements };
      etats.push(etat);
    },
    services: {
      verifier: vi.fn(async () => disponible),
      installer: vi.fn(async (): Promise<ResultatInstallationMaj> => ({ ok: true, message: 'Installeur lancé.' })),
      lancerApk: vi.fn(async () => ({ ok: true, message: 'Fenêtre ouverte.' })),
      ...services,
    },
    utilisateur: 'directrice',
    peutInstaller: options.peutInstaller ?? true,
    onRappelAcquitte,
  };
  return { ctx, etat: () => etat, etats, onRappelAcquitte };
}

describe('check from the screen', () => {
  it('shows the running status, then holds the verified manifest', async () => {
    const e = ecran({});
    await verifierDepuisEcran(e.ctx);
    expect(e.etats[0]).toMatchObject({ verificationEnCours: true, statut: MESSAGE_VERIFICATION_EN_COURS, erreur: '' });
    expect(e.etat()).toMatchObject({ verificationEnCours: false, manifeste, versionReservee: null, statut: disponible.message });
    expect(e.onRappelAcquitte).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a failed check', async () => ({ ...disponible, ok: false, miseAJourDisponible: false, manifeste: undefined, message: 'Hors ligne.' })],
    [
      'a check that throws',
      async () => {
        throw new Error('panne');
      },
    ],
  ])('%s shows an error, keeps an earlier manifest and still acknowledges the reminder', async (_nom, verifier) => {
    const e = ecran({ verifier }, { etat: { manifeste } });
    await verifierDepuisEcran(e.ctx);
    expect(e.etat()).toMatchObject({ statut: '', manifeste, verificationEnCours: false });
    expect(e.etat().erreur).not.toBe('');
    expect(e.onRappelAcquitte).toHaveBeenCalledTimes(1);
  });

  it('an up-to-date answer forgets an earlier manifest', async () => {
    const e = ecran({ verifier: async () => ({ ...disponible, miseAJourDisponible: false, message: 'À jour.' }) }, { etat: { manifeste } });
    await verifierDepuisEcran(e.ctx);
    expect(e.etat()).toMatchObject({ manifeste: null, statut: 'À jour.' });
  });

  it('an account that may not manage the settings sees the result but is offered no installation', async () => {
    const e = ecran({}, { peutInstaller: false });
    await verifierDepuisEcran(e.ctx);
    expect(e.etat()).toMatchObject({ manifeste: null, versionReservee: '2.3.0', statut: disponible.message });
    await installerDepuisEcran({ ...e.ctx, lire: () => ({ ...e.etat(), manifeste }) });
    expect(e.ctx.services.installer).not.toHaveBeenCalled();
  });
});

describe('installation from the screen', () => {
  it('keeps the last progress report and shows the result', async () => {
    const installer = vi.fn(async ({ onProgression }: Parameters<ServicesEcranMaj['installer']>[0]) => {
      onProgression?.({ pct: 20, recuMo: 0, totalMo: 0, etape: 'Téléchargement en cours (20 %)…' });
      return { ok: true, message: 'Installeur lancé.' };
    });
    const e = ecran({ installer }, { etat: { manifeste } });
    await installerDepuisEcran(e.ctx);
    expect(installer.mock.calls[0][0]).toMatchObject({ manifeste, utilisateur: 'directrice' });
    expect(e.etat()).toMatchObject({ installationEnCours: false, statut: 'Installeur lancé.', erreur: '' });
    expect(e.etat().progression?.pct).toBe(20);
  });

  it.each([
    ['a failed result', async (): Promise<ResultatInstallationMaj> => ({ ok: false, message: 'Téléchargement interrompu.' }), 'Téléchargement interrompu.'],
    [
      'an installation that throws',
      async (): Promise<ResultatInstallationMaj> => {
        throw new Error('disque plein');
      },
      /disque plein/,
    ],
  ] as const)('%s shows its message as the error and replaces the status; "Réessayer" installs again', async (_cas, echec, attendu) => {
    const installer = vi.fn(echec);
    const e = ecran({ installer }, { etat: { manifeste, statut: 'Nouvelle version 2.3.0 disponible et vérifiée.' } });
    await installerDepuisEcran(e.ctx);
    expect(e.etat().erreur).toMatch(attendu);
    expect(e.etat().statut).toBe(e.etat().erreur);
    expect(e.etat().installationEnCours).toBe(false);
    await reessayerDepuisEcran(e.ctx);
    expect(installer).toHaveBeenCalledTimes(2);
    expect(e.ctx.services.verifier).not.toHaveBeenCalled();
  });

  it('"Réessayer" without a manifest checks again', async () => {
    const e = ecran({});
    await reessayerDepuisEcran(e.ctx);
    expect(e.ctx.services.verifier).toHaveBeenCalledTimes(1);
  });

  it('the check and the installation exclude each other', async () => {
    let terminer: (r: ResultatInstallationMaj) => void = () => {};
    const installer = vi.fn(() => new Promise<ResultatInstallationMaj>((ok) => (terminer = ok)));
    const e = ecran({ installer }, { etat: { manifeste } });
    const enCours = installerDepuisEcran(e.ctx);
    await verifierDepuisEcran(e.ctx);
    await installerDepuisEcran(e.ctx);
    expect(e.ctx.services.verifier).not.toHaveBeenCalled();
    expect(installer).toHaveBeenCalledTimes(1);
    terminer({ ok: true, message: 'fini' });
    await enCours;
    expect(e.etat().installationEnCours).toBe(false);
  });

  it('an Android answer asking for permission keeps the package until it is launched', async () => {
    const installer = vi.fn(async () => ({ ok: true, permissionRequise: true, cheminLocal: '/sdcard/x.apk', message: 'Autorisez.' }));
    const lancerApk = vi
      .fn()
      .mockResolvedValueOnce({ ok: false, permissionRequise: true, message: 'Toujours pas autorisé.' })
      .mockResolvedValueOnce({ ok: true, message: "Fenêtre d'installation Android ouverte." });
    const e = ecran({ installer, lancerApk }, { etat: { manifeste } });
    await installerDepuisEcran(e.ctx);
    expect(e.etat().installationAndroid).toEqual({ chemin: '/sdcard/x.apk', sha256: manifeste.sha256_binaire });
    await lancerInstallationAndroidDepuisEcran(e.ctx);
    expect(e.etat()).toMatchObject({ statut: 'Toujours pas autorisé.', installationAndroid: { chemin: '/sdcard/x.apk' } });
    await lancerInstallationAndroidDepuisEcran(e.ctx);
    expect(lancerApk).toHaveBeenLastCalledWith('/sdcard/x.apk', manifeste.sha256_binaire);
    expect(e.etat()).toMatchObject({ statut: "Fenêtre d'installation Android ouverte.", installationAndroid: null });
  });
});

describe('journal filters', () => {
  it('have their test ids without accents', () => {
    expect(filtresNouveautes.map(idFiltre)).toEqual([
      'filtre-maj-tout',
      'filtre-maj-nouveautes',
      'filtre-maj-ameliorations',
      'filtre-maj-corrections',
    ]);
  });
});
