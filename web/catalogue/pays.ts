// The thirteen countries where a residence may operate, with dialling code and currency.

export interface Pays {
  /** French name. */
  readonly nom: string;
  /** ISO 3166-1 alpha-2 code. */
  readonly code: string;
  /** International dialling code, with "+". */
  readonly indicatif: string;
  /** ISO 4217 currency code. */
  readonly devise: string;
  /** Currency label written after amounts. */
  readonly deviseAffichee: string;
}

/** Central African CFA zone, West African CFA zone, then the Democratic Republic of the Congo. */
export const listePays: readonly Pays[] = Object.freeze([
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'République démocratique du Congo', code: 'CD', indicatif: '+243', devise: 'CDF', deviseAffichee: 'CDF' },
].map((pays) => Object.freeze(pays)));

/** Default country of the organisation settings. */
export const codePaysParDefaut = 'CG';

/** The country with exactly this code (case included); anything else gives the République du Congo. */
export function paysParCode(code?: unknown): Pays {
  const trouve = typeof code === 'string' ? listePays.find((pays) => pays.code === code) : undefined;
  return trouve ?? listePays.find((pays) => pays.code === codePaysParDefaut)!;
}

/** A country as the country choices show it: name, dialling code and currency label. */
export function libelleOptionPays(pays: Pays): string {
  return `${pays.nom} (${pays.indicatif} — ${pays.deviseAffichee})`;
}
