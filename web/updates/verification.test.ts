import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installerHote } from '../bridge/faux-arrieres.test-outils';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import { messagesManifeste } from './manifeste';
import { manifesteSigne } from './manifestes-signes.test-outils';
import { CLE_DERNIERE_VERIFICATION_MAJ } from './rappel';
import { MESSAGE_HORS_LIGNE, urlManifeste, urlsManifesteMaj, verifierMisesAJour } from './verification';

let local: Storage;
beforeEach(() => {
  local = installerStockagesMemoire().local;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

/** A host whose manifest fetch answers the given replies in turn (status and body). */
function hoteRepondant(...reponses: Array<{ status: number; body: string; error?: string } | Error>) {
  let rang = 0;
  return installerHote({
    verifier_manifeste_maj_http: () => {
      const reponse = reponses[rang++];
      if (reponse instanceof Error) throw reponse.message;
      return JSON.stringify({ error: '', ...reponse });
    },
  });
}

const corps = (valeur: unknown) => JSON.stringify(valeur);

describe('verifierMisesAJour', () => {
  it('asks both endpoints in order, with app, current and platform', () => {
    expect(urlManifeste(urlsManifesteMaj[0], '2.2.0', 'windows')).toBe(
      'https://maj.kestro.example/wp-json/kestro/v2/update/manifest?app=ombreval&current=2.2.0&platform=windows',
    );
    expect(urlManifeste(urlsManifesteMaj[1], '2 2', 'android')).toBe(
      'https://maj.kestro.example/index.php?rest_route=/kestro/v2/update/manifest&app=ombreval&current=2%202&platform=android',
    );
  });

  it('takes the second endpoint when the first answers 503, and records the check', async () => {
    const manifeste = manifesteSigne();
    const { appels } = hoteRepondant({ status: 503, body: 'indisponible' }, { status: 200, body: corps(manifeste) });
    const avant = Date.now();
    const resultat = await verifierMisesAJour();
    expect(resultat).toEqual({
      ok: true,
      miseAJourDisponible: true,
      versionActuelle: '2.2.0',
      derniereVersion: '2.3.0',
      manifeste,
      message: 'Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.',
    });
    expect(appels.map((a) => a.args?.url)).toEqual(urlsManifesteMaj.map((u) => urlManifeste(u, '2.2.0', 'windows')));
    expect(Number(local.getItem(CLE_DERNIERE_VERIFICATION_MAJ))).toBeGreaterThanOrEqual(avant);
  });

  it.each([
    ['a blank body', { status: 200, body: '   ' }],
    ['a body that is not JSON', { status: 200, body: '<html>' }],
    ['a redirect status', { status: 302, body: corps({ ok: true }) }],
  ])('goes on after %s', async (_nom, premiere) => {
    hoteRepondant(premiere, { status: 200, body: corps({ ok: false, message: 'Aucune mise à jour publiée.' }) });
    expect(await verifierMisesAJour()).toMatchObject({ ok: true, miseAJourDisponible: false, message: 'Aucune mise à jour publiée.' });
  });

  it('offline: both endpoints unreachable leave the last check unchanged', async () => {
    local.setItem(CLE_DERNIERE_VERIFICATION_MAJ, '1234');
    hoteRepondant({ status: 0, body: '', error: 'curl: (6)' }, { status: 0, body: '', error: 'curl: (6)' });
    const fetch = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    vi.stubGlobal('fetch', fetch);
    expect(await verifierMisesAJour()).toEqual({
      ok: false,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: '2.2.0',
      message: MESSAGE_HORS_LIGNE,
    });
    expect(fetch).toHaveBeenCalledTimes(2); // status 0: the browser tries too
    expect(local.getItem(CLE_DERNIERE_VERIFICATION_MAJ)).toBe('1234');
  });

  it('a refused native address falls back to the browser fetch', async () => {
    hoteRepondant(new Error('Destination manifeste non autorisée (UNI-33).'));
    const fetch = vi.fn(async (_url: string, _options: RequestInit) => new Response(corps({ ok: true, latest_version: '2.2.0' }), { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    expect(await verifierMisesAJour()).toMatchObject({ ok: true, derniereVersion: '2.2.0' });
    expect(fetch.mock.calls[0][1]).toMatchObject({ method: 'GET', headers: { Accept: 'application/json' } });
  });

  it('in a plain browser asks for the Android package through fetch', async () => {
    const fetch = vi.fn(async () => new Response(corps({ ok: true }), { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    expect(await verifierMisesAJour()).toMatchObject({
      ok: true,
      message: 'Vous utilisez déjà la dernière version certifiée (2.2.0).',
    });
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(String((fetch.mock.calls[0] as unknown[])[0])).toContain('&platform=android');
  });

  it.each([
    ['the running version', '2.2.0'],
    ['an older version', '2.1.0'],
  ])('a manifest naming %s is up to date even with a wrong signature', async (_nom, version) => {
    const manifeste = { ...manifesteSigne(), latest_version: version, signature_ed25519_v2: 'faux' };
    hoteRepondant({ status: 200, body: corps(manifeste) });
    expect(await verifierMisesAJour()).toEqual({
      ok: true,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: version,
      manifeste,
      message: 'Votre application est à jour (version 2.2.0). Vos données restent 100 % hors ligne.',
    });
  });

  it.each([
    ['tampered after signing', { ...manifesteSigne(), sha256_binaire: 'b'.repeat(64) }, messagesManifeste.signatureRefusee],
    ['signed for another application', manifesteSigne({ slug: 'autre' }), messagesManifeste.autreApplication],
    ['not certified', manifesteSigne({ statut_certification: 'EN_ATTENTE' }), messagesManifeste.nonCertifiee],
  ])('a newer manifest %s is refused and never offered', async (_nom, manifeste, raison) => {
    hoteRepondant({ status: 200, body: corps(manifeste) });
    const resultat = await verifierMisesAJour();
    expect(resultat).toEqual({
      ok: false,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: '2.2.0',
      message: raison,
    });
    expect(local.getItem(CLE_DERNIERE_VERIFICATION_MAJ)).not.toBeNull(); // the answer did parse
  });
});
