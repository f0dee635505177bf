// Page used by e2e/stockage-page-http.test.ts: runs the store in a real browser page and reports.
import {
  empreinteSha256,
  enregistrerFiche,
  genererUuid,
  hacherPbkdf2,
  supprimerFiches,
  verifierChaineJournal,
} from '../../../web/store';

const SECRETS_ESSAI = ['135790', 'Mot de passe éàç€ 😀', '', 'x'.repeat(100)];

async function executer() {
  const fiche = await enregistrerFiche('residents_seniors_chambres', { nom_resident: 'Mme Bouanga', est_exemple: false }, 'essai');
  const rejouee = await enregistrerFiche('residents_seniors_chambres', { id: fiche.id, op_uuid: fiche.op_uuid }, 'essai');
  await supprimerFiches('residents_seniors_chambres', [fiche.id], 'essai');
  return {
    contexteSecurise: window.isSecureContext,
    webCrypto: typeof globalThis.crypto.subtle !== 'undefined',
    randomUUID: typeof globalThis.crypto.randomUUID === 'function',
    uuid: genererUuid(),
    sha256: await empreinteSha256('Résident « élevé » 😀 | pipe'),
    pbkdf2: await hacherPbkdf2('1234', '00112233445566778899aabbccddeeff'),
    // The hashes of one sign-in, side by side (in workers where Web Crypto is missing).
    pbkdf2Ensemble: await Promise.all(SECRETS_ESSAI.map((secret) => hacherPbkdf2(secret, 'a1b2c3d4e5f60718293a4b5c6d7e8f90', 1000))),
    scriptTravailleur: performance.getEntriesByType('resource').some((e) => e.name.includes('pbkdf2.travailleur')),
    version: fiche.version_enregistrement,
    rejoueeIdentique: rejouee.modifie_le === fiche.modifie_le && rejouee.version_enregistrement === 1,
    chaine: await verifierChaineJournal(),
  };
}

declare global {
  interface Window {
    essaiStockage: { executer: typeof executer };
  }
}

window.essaiStockage = { executer };
