// The WhatsApp summary of one record.
import type { DefinitionModule } from '../catalogue';
import { estChampMontant, formaterValeurChamp, titreCourtChamp } from '../fields';
import type { FicheModule } from '../store';

/**
 * Bold first line with the organisation and the record's kind, then one line per money field and per
 * field that holds a value.
 */
export function texteRecapitulatifWhatsApp(
  definition: DefinitionModule,
  fiche: FicheModule,
  nomOrganisme: string,
  devise: string,
): string {
  const lignes = [`*${nomOrganisme} — ${definition.objetCentral}*`];
  for (const champ of definition.champs) {
    const valeur = fiche[champ.cle];
    const renseigne = valeur !== undefined && valeur !== null && String(valeur).trim() !== '';
    if (estChampMontant(champ.cle, champ.type) || renseigne) {
      lignes.push(`- ${titreCourtChamp(champ)} : ${formaterValeurChamp(champ, valeur, devise)}`);
    }
  }
  return lignes.join('\n');
}
