// Identity of the application and the values each installation configures:
// the publisher's web host, the keys that verify updates, the support number,
// the publisher's identity and its neutral images. Everything lives here, nowhere else.

import logoEditeurSvg from '../medias/logos/logo-editeur.svg?raw';
import signatureEditeurSvg from '../medias/logos/signature-editeur.svg?raw';
import cachetEditeurSvg from '../medias/logos/cachet-editeur.svg?raw';

export interface ConfigApplication {
  readonly nom: string;
  readonly finalite: string;
  readonly identifiantPaquet: string;
  readonly prefixeHwid: string;
  readonly version: string;
  /** Ed25519 public keys (32 bytes, base64url without padding) that verify update manifests, in trial order. */
  readonly clesPubliquesBase64Url: readonly string[];
  readonly nomEditeur: string;
  readonly telephoneEditeur: string;
  /** Digits only; default recipient of WhatsApp messages. Empty: links open without a recipient. */
  readonly telephoneEditeurChiffres: string;
  readonly sloganEditeur: string;
  readonly titreSignataireEditeur: string;
  readonly nomSignataireEditeur: string;
}

/**
 * The update verification keys are set when the application is built (see the README); a page
 * bundled without that setting trusts no key.
 */
declare const __KESTRO_CLES_MAJ__: readonly string[] | undefined;
const clesPubliquesConstruction: readonly string[] = typeof __KESTRO_CLES_MAJ__ === 'undefined' ? [] : __KESTRO_CLES_MAJ__;

/** Support number as shown; its digits are derived so the two forms never disagree. */
const telephoneSupport = '';

export const configApplication: ConfigApplication = Object.freeze({
  nom: 'KESTRO Ombreval Pro',
  finalite:
    "Directeur d'une résidence pour seniors autonomes ou dépendants, avec un personnel soignant et des activités adaptées : gestion personnalisée des chambres et du degré d'autonomie de chaque résident âgé, suivi quotidien des piluliers, constantes médicales et visites du médecin gériatre, roulement 24h/24 des infirmiers et auxiliaires de vie, animation d'ateliers mémoire, gymnastique douce et repas diététiques, et facturation transparente des pensions auprès des familles et caisses de retraite.",
  identifiantPaquet: 'com.kestro.ombreval',
  prefixeHwid: 'QMV',
  version: '2.2.0',
  clesPubliquesBase64Url: Object.freeze([...clesPubliquesConstruction]),
  nomEditeur: 'KESTRO',
  telephoneEditeur: telephoneSupport,
  telephoneEditeurChiffres: telephoneSupport.replace(/\D/g, ''),
  sloganEditeur: 'Gestion hors ligne des résidences pour seniors',
  titreSignataireEditeur: 'Responsable de la formation',
  nomSignataireEditeur: 'Service Formation KESTRO',
});

/**
 * Host name of the publisher's web site (without "www."): update endpoints and the
 * allowed external links. The native host is built with the same value.
 */
export const hoteEditeur = 'maj.kestro.example';

/** The publisher's web site, in the only form the native host lets the page open. */
export const siteEditeur = `https://www.${hoteEditeur}/`;

/** Town written after "Fait à " on the publisher's certificates. */
export const villeSignatureEditeur = 'Brazzaville';

function urlDonneesSvg(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg.trim())}`;
}

export interface ImageEditeur {
  /** The SVG source, for renderers that draw vectors. */
  readonly svg: string;
  /** The same image as a data URL, for pages and documents. */
  readonly urlDonnees: string;
  readonly texteAlternatif: string;
}

function imageEditeur(svg: string, texteAlternatif: string): ImageEditeur {
  return Object.freeze({ svg: svg.trim(), urlDonnees: urlDonneesSvg(svg), texteAlternatif });
}

/** The publisher's logo, signature and stamp: neutral drawings of our own. */
export const imagesEditeur = Object.freeze({
  logo: imageEditeur(logoEditeurSvg, `Logo ${configApplication.nomEditeur}`),
  signature: imageEditeur(signatureEditeurSvg, `Signature ${configApplication.nomEditeur}`),
  cachet: imageEditeur(cachetEditeurSvg, `Cachet ${configApplication.nomEditeur}`),
});
