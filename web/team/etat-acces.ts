// The team's access sheet: every account with its role, its first-access state and whether it may
// still sign in, under the LAN server's state. One A4 document, shown or printed.
import { configApplication, dateDuJour } from '../catalogue';
import { imprimerDocumentA4, type DocumentA4, type Orientation } from '../documents';
import { libelleRole, type ContexteRacine, type EtatApplication } from '../shell';

export const titreEtatAccesEquipe = "État des accès d'équipe & partage Wi-Fi local";

type EtatLu = Pick<EtatApplication, 'etatWifiCourant' | 'listeComptes' | 'structure'>;

function premierAcces(compte: EtatApplication['listeComptes'][number]): string {
  if (compte.role === 'proprietaire') return '—';
  return compte.premier_acces === true ? 'À personnaliser' : 'Personnalisé';
}

export function documentAccesEquipe(etat: EtatLu, orientation: Orientation, date: string = dateDuJour()): DocumentA4 {
  const serveur = etat.etatWifiCourant;
  return {
    titre: titreEtatAccesEquipe,
    sousTitre: serveur.actif ? `Serveur Wi-Fi actif : ${serveur.url_base}` : 'Serveur Wi-Fi local arrêté',
    reference: `EQP-${configApplication.prefixeHwid}`,
    dateDocument: date,
    structure: etat.structure,
    orientation,
    entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
    alignements: ['left', 'left', 'center', 'center', 'center'],
    lignes: etat.listeComptes.map((compte) => [
      compte.identifiant,
      String(compte.nom_complet ?? ''),
      libelleRole(compte.role),
      premierAcces(compte),
      compte.actif === true ? 'Actif' : 'Révoqué',
    ]),
    signable: true,
  };
}

export const nomBaseEtatAccesEquipe = `Equipe-WiFi-${configApplication.prefixeHwid.toLowerCase()}`;

/** "Aperçu & PDF A4" opens the root's viewer; "Imprimer" prints the portrait sheet. */
export async function ouvrirEtatAccesEquipe(
  racine: ContexteRacine,
  imprimer = false,
  imprimerDocument: (document: DocumentA4) => Promise<unknown> = imprimerDocumentA4,
): Promise<void> {
  if (imprimer) {
    try {
      await imprimerDocument(documentAccesEquipe(racine.lire(), 'portrait'));
    } catch {
      // The print step says nothing here: the print dialog itself is what the owner sees.
    }
    return;
  }
  racine.modifier({
    statutOperation: '',
    documentOuvert: {
      nomBaseFichier: nomBaseEtatAccesEquipe,
      orientation: 'portrait',
      // Spread: the root reads the document through its own open record type.
      construireOptions: (orientation) => ({ ...documentAccesEquipe(racine.lire(), orientation) }),
    },
  });
}
