// Page side of the store benchmark: real IndexedDB in chromium. The driver calls window.bancStockage.
import { modulesMetier } from '../../web/catalogue';
import {
  baseLocale,
  enregistrerFiche,
  genererUuid,
  HASH_INITIAL,
  restaurerSauvegarde,
  texteHashJournal,
  verifierChaineJournal,
  type EntreeJournal,
  type FicheModule,
} from '../../web/store';
import { empreinteSha256Sync } from '../../web/store/crypto';

interface Figures {
  mediane: number;
  p95: number;
  total: number;
}

function figures(durees: number[]): Figures {
  const triees = [...durees].sort((a, b) => a - b);
  const rang = (q: number) => triees[Math.min(triees.length - 1, Math.ceil(q * triees.length) - 1)];
  return { mediane: rang(0.5), p95: rang(0.95), total: durees.reduce((s, d) => s + d, 0) };
}

async function viderTout() {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
}

const TABLE = modulesMetier[0].table;

function ficheResident(n: number): Record<string, unknown> {
  return {
    num_resident: `CH-${n}`,
    date_entree: '12/03/2026',
    nom_resident: `Résident numéro ${n}`,
    niveau_autonomie: 'Senior autonome valide · Pavillon Jardin',
    famille_referente: 'Famille Mabiala',
    age_resident: 70 + (n % 25),
    forfait_mensuel: 350000,
    statut: 'Résident permanent actif',
    observations: 'Régime sans sel, téléphone de la fille : +242 06 000 00 00',
    est_exemple: false,
  };
}

/** enregistrerFiche of new records, interleaved with a plain put + journal add in one transaction. */
async function ecritures(nombre: number) {
  await viderTout();
  const table = baseLocale.tableModule(TABLE);
  const nous: number[] = [];
  const brut: number[] = [];
  // Warm-up: opens the database and the code paths.
  for (let i = 0; i < 50; i++) await enregistrerFiche(TABLE, ficheResident(i), 'banc');
  for (let i = 0; i < nombre; i++) {
    let t = performance.now();
    await enregistrerFiche(TABLE, ficheResident(i), 'banc');
    nous.push(performance.now() - t);

    const maintenant = new Date().toISOString();
    const fiche = {
      ...ficheResident(i),
      id: genererUuid(),
      op_uuid: genererUuid(),
      version_enregistrement: 1,
      cree_le: maintenant,
      modifie_le: maintenant,
      est_formation: false,
    } as FicheModule;
    const ligne: EntreeJournal = {
      id: genererUuid(),
      horodatage: maintenant,
      utilisateur: 'banc',
      action: 'CREATION',
      cible: `${TABLE}:${fiche.id}`,
      details: 'version=1',
      hash_precedent: HASH_INITIAL,
      hash_courant: HASH_INITIAL,
    };
    t = performance.now();
    await baseLocale.transaction('rw', [table, baseLocale.journal], async () => {
      await table.put(fiche);
      await baseLocale.journal.add(ligne);
    });
    brut.push(performance.now() - t);
  }
  return { enregistrerFiche: figures(nous), putEtJournal: figures(brut) };
}

async function restauration(nombre: number) {
  await viderTout();
  const parTable = Math.ceil(nombre / modulesMetier.length);
  const contenu: Record<string, unknown> = { structure: { nomOrganisme: 'Résidence du banc' } };
  let n = 0;
  for (const module of modulesMetier) {
    const fiches: Record<string, unknown>[] = [];
    for (let i = 0; i < parTable && n < nombre; i++, n++) {
      fiches.push({
        ...ficheResident(n),
        id: genererUuid(),
        op_uuid: genererUuid(),
        version_enregistrement: 3,
        cree_le: '2026-01-01T00:00:00.000Z',
        modifie_le: '2026-02-01T00:00:00.000Z',
        est_formation: false,
      });
    }
    contenu[module.table] = fiches;
  }
  const t = performance.now();
  const resultat = await restaurerSauvegarde(contenu, 'banc');
  return { ms: performance.now() - t, lignes: resultat.lignesRestaurees };
}

async function verification(nombre: number) {
  await viderTout();
  const debut = Date.parse('2026-01-01T00:00:00.000Z');
  const lignes: EntreeJournal[] = [];
  let precedent = HASH_INITIAL;
  for (let i = 0; i < nombre; i++) {
    const ligne: EntreeJournal = {
      id: genererUuid(),
      horodatage: new Date(debut + i * 1000).toISOString(),
      utilisateur: 'banc',
      action: 'MODIFICATION',
      cible: `${TABLE}:${genererUuid()}`,
      details: `version=${i}`,
      hash_precedent: precedent,
      hash_courant: '',
    };
    ligne.hash_courant = empreinteSha256Sync(texteHashJournal(ligne));
    precedent = ligne.hash_courant;
    lignes.push(ligne);
  }
  await baseLocale.journal.bulkAdd(lignes);
  const t = performance.now();
  const resultat = await verifierChaineJournal();
  return { ms: performance.now() - t, intact: resultat.intact, total: resultat.total };
}

declare global {
  interface Window {
    bancStockage: {
      ecritures: typeof ecritures;
      restauration: typeof restauration;
      verification: typeof verification;
    };
  }
}

window.bancStockage = { ecritures, restauration, verification };
