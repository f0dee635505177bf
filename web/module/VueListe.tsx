// The list sub-view: header and tools, information strip, indicator cards, search and filter,
// selection bar, then the full table or, on phones, the phone table with its row action sheet.
import { useEffect, useRef } from 'preact/hooks';
import { elementIcone } from '../icones';
import { champStatut, formaterMontant, type DefinitionChamp } from '../catalogue';
import {
  BoutonFichier,
  CadreModal,
  cleAffichageFiche,
  colonnesTelephone,
  type ColonneTelephone,
  couleurStatut,
  estChampMontant,
  totauxColonnes,
  useMenuClavier,
} from '../fields';
import type { FicheModule } from '../store';
import { useFocusVue } from '../shell';
import {
  LIGNE_ENTETE,
  SelecteurOrientation,
  alignementEffectif,
  margesCelluleCss,
  nombrePersonnalisationsAlignement,
} from '../documents';
import { BarreAlignement } from './VueDocuments';
import { titreSelection } from './apercu';
import { contenuCellule } from './cellules';
import type { EcranCourant } from './contexte';
import { BandeauMessage, BandeauRefus } from './Dialogues';
import { cleTitreFiche } from './formulaire';
import { ligneCompte, toutEstSelectionne, toutesExemples } from './liste';

type Proprietes = { ecran: EcranCourant };

// In place of the count line while only the first rows are read.
const LECTURE_EN_COURS = 'Lecture de toutes les fiches…';

function champDe(ecran: EcranCourant, cle: string): DefinitionChamp | undefined {
  return ecran.config.champs.find((c) => c.cle === cle);
}

function classeBadge(statut: string, extra = ''): string {
  const couleur = couleurStatut(statut);
  return ['kestro-badge', extra, couleur].filter(Boolean).join(' ');
}

export function VueListe({ ecran }: Proprietes) {
  const { config, filtrees, droits } = ecran;
  const vue = useRef<HTMLDivElement>(null);
  useFocusVue(vue, { retour: ecran.retourListe });
  return (
    <div ref={vue} class="kestro-mod-liste">
      <EnTeteListe ecran={ecran} />
      {ecran.message && <BandeauMessage ecran={ecran} />}
      {ecran.refus.length > 0 && <BandeauRefus ecran={ecran} />}
      <CartesIndicateurs ecran={ecran} />
      <BarreListe ecran={ecran} />
      {ecran.selection.length > 0 && <BarreSelection ecran={ecran} />}
      {ecran.chargement ? (
        <div class="kestro-card">Chargement des données locales...</div>
      ) : ecran.fiches.length === 0 ? (
        <div class="kestro-card kestro-vide">
          <p>{`Aucun élément enregistré dans ${config.nom}.`}</p>
          {droits.peutEcrire && (
            <button type="button" class="kestro-btn primaire" onClick={ecran.ouvrirCreation}>
              {elementIcone('ajouter', 16)}
              {' Créer le premier élément'}
            </button>
          )}
        </div>
      ) : filtrees.length === 0 ? (
        <div class="kestro-card kestro-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" class="kestro-btn" onClick={ecran.effacerFiltres}>
            Effacer les filtres
          </button>
        </div>
      ) : (
        <>
          {ecran.modeAlignement && <BarreAlignement ecran={ecran} />}
          {ecran.telephone && !ecran.modeAlignement ? <TableTelephone ecran={ecran} /> : <TableComplete ecran={ecran} />}
        </>
      )}
      {!ecran.chargement && ecran.lignesAffichees.length < filtrees.length && (
        <SuiteDeListe dessinees={ecran.lignesAffichees.length} onProche={ecran.afficherPlus} />
      )}
      {ecran.actionsLigne !== null && <FeuilleActionsLigne ecran={ecran} />}
    </div>
  );
}

function BarreSelection({ ecran }: Proprietes) {
  const { config, droits, selection } = ecran;
  // The selected rows still visible, in display order.
  const choisies = () => {
    const ids = new Set(selection);
    return ecran.visiblesEnOrdre().filter((f) => ids.has(f.id));
  };
  const titre = titreSelection(config, selection.length);
  return (
    <div class="kestro-selection-bar">
      {droits.peutSupprimer && (
        <button type="button" class="kestro-btn destructif" onClick={ecran.demanderSuppressionSelection}>
          {elementIcone('corbeille', 16)}
          {` Supprimer (${selection.length})`}
        </button>
      )}
      <button
        type="button"
        class="kestro-btn"
        data-testid={`apercu-selection-${config.id}`}
        disabled={!ecran.complet}
        onClick={() => ecran.ouvrirApercuListe(choisies(), titre)}
      >
        {elementIcone('document', 16)}
        {` PDF / Imprimer la sélection (${selection.length})`}
      </button>
      <button
        type="button"
        class="kestro-btn"
        {...ecran.travaux.impression.bouton(!ecran.complet)}
        onClick={ecran.travaux.impression.lancer(() => ecran.imprimerListe(choisies(), titre), 'liste')}
      >
        {elementIcone('imprimer', 16)}
        {' Imprimer'}
      </button>
    </div>
  );
}

function EnTeteListe({ ecran }: Proprietes) {
  const { config, filtrees, droits } = ecran;
  const personnalisations = nombrePersonnalisationsAlignement(ecran.alignement);
  // The open tools menu holds the keyboard as the drawers do, and its items answer the arrows. It
  // stays open while a record is shown: coming back to the list under it leaves the focus where
  // the list puts it.
  const outils = useRef<HTMLDivElement>(null);
  useMenuClavier(outils, ecran.outilsOuverts, { surEchap: ecran.fermerOutils, focusAuMontage: false });
  const idOutils = `outils-${config.id}`;
  return (
    <header class="kestro-mod-hdr">
      <div>
        <h2>{config.nom}</h2>
        <p class="kestro-mod-compte" aria-busy={!ecran.complet}>
          {ecran.complet ? ligneCompte(filtrees.length, toutesExemples(filtrees), !droits.peutEcrire) : LECTURE_EN_COURS}
        </p>
      </div>
      <div class="kestro-mod-tools-wrap kestro-no-print">
        <button
          type="button"
          class="kestro-btn kestro-phone-only"
          title="PDF / Imprimer la liste"
          data-testid={`pdf-liste-mobile-${config.id}`}
          disabled={filtrees.length === 0 || !ecran.complet}
          onClick={ecran.ouvrirApercuEtat}
        >
          {elementIcone('document', 16)}
          {' PDF'}
        </button>
        <button
          type="button"
          class={`kestro-btn kestro-mod-tools-toggle${ecran.outilsOuverts ? ' primaire' : ''}`}
          aria-haspopup="menu"
          aria-expanded={ecran.outilsOuverts}
          aria-controls={idOutils}
          data-testid="btn-outils-mobile"
          onClick={ecran.basculerOutils}
        >
          {elementIcone('menu', 16)}
          {` Outils ${ecran.outilsOuverts ? '▴' : '▾'}`}
        </button>
        <div
          ref={outils}
          id={idOutils}
          role="menu"
          aria-label="Outils"
          class={`kestro-mod-tools-drawer${ecran.outilsOuverts ? ' ouvert' : ''}`}
        >
          {droits.peutEcrire && (
            <BoutonFichier
              accept=".csv,text/csv"
              testId={`csv-import-${config.id}`}
              role="menuitem"
              occupation={ecran.travaux.importCsv.bouton()}
              onChange={ecran.travaux.importCsv.lancer(ecran.importerCsv)}
            >
              {elementIcone('importer', 16)}
              {' Importer CSV'}
            </BoutonFichier>
          )}
          <button
            type="button"
            role="menuitem"
            class="kestro-btn"
            data-testid={`csv-export-${config.id}`}
            {...ecran.travaux.exportCsv.bouton(filtrees.length === 0 || !ecran.complet)}
            onClick={ecran.travaux.exportCsv.lancer(() => {
              ecran.fermerOutils();
              return ecran.exporterCsv(ecran.visiblesEnOrdre());
            })}
          >
            {elementIcone('exporter', 16)}
            {' CSV'}
          </button>
          <SelecteurOrientation
            valeur={ecran.orientations.liste}
            typeDocument="liste"
            compact
            dansMenu
            testIdPrefix="orientation-liste"
            onChange={(o) => ecran.changerOrientation('liste', o)}
          />
          <button
            type="button"
            role="menuitemcheckbox"
            class={`kestro-btn${ecran.modeAlignement ? ' primaire' : ''}`}
            aria-checked={ecran.modeAlignement}
            title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
            data-testid={`alignement-cellules-${config.id}`}
            onClick={ecran.basculerModeAlignement}
          >
            {`Alignement${personnalisations > 0 ? ` (${personnalisations})` : ''}`}
          </button>
          <button
            type="button"
            role="menuitem"
            class="kestro-btn primaire"
            data-testid={`apercu-${config.id}`}
            disabled={filtrees.length === 0 || !ecran.complet}
            onClick={ecran.ouvrirApercuEtat}
          >
            {elementIcone('imprimer', 16)}
            {' PDF / Imprimer la liste'}
          </button>
          <button type="button" role="menuitem" class="kestro-btn" data-testid={`fiche-vierge-${config.id}`} onClick={ecran.ouvrirFicheVierge}>
            {elementIcone('document', 16)}
            {' Fiche vierge papier'}
          </button>
        </div>
      </div>
    </header>
  );
}

function CartesIndicateurs({ ecran }: Proprietes) {
  const cartes = ecran.indicateurs;
  if (cartes.length === 0) return null;
  // On a phone the cards scroll sideways: the row takes the focus so the keyboard scrolls it too.
  return (
    <div class="kestro-kpi-grid" tabIndex={0} role="region" aria-label="Indicateurs du module">
      {cartes.map((carte) => (
        <div class="kestro-card" key={carte.libelle}>
          <div class="kestro-kpi-label">{carte.libelle}</div>
          <div class="kestro-kpi-value">{carte.valeur}</div>
        </div>
      ))}
    </div>
  );
}

function BarreListe({ ecran }: Proprietes) {
  const { config } = ecran;
  const statut = champStatut(config);
  return (
    <div class="kestro-list-bar">
      <input
        type="search"
        class="kestro-input"
        placeholder="Rechercher…"
        aria-label={`Rechercher dans ${config.nom}`}
        data-testid={`recherche-${config.id}`}
        value={ecran.recherche}
        onInput={(e) => ecran.changerRecherche(e.currentTarget.value)}
      />
      {statut?.options && statut.options.length > 0 && (
        <select
          class="kestro-select"
          aria-label="Filtrer par statut"
          data-testid={`filtre-${config.id}`}
          value={ecran.filtreStatut}
          onChange={(e) => ecran.changerFiltre(e.currentTarget.value)}
        >
          <option value="TOUS">Tous</option>
          {statut.options.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
      )}
      {ecran.droits.peutEcrire && (
        <button
          type="button"
          class="kestro-btn kestro-btn-add primaire"
          aria-label={`Ajouter ${config.objetCentral}`}
          data-testid={`ajouter-${config.id}`}
          onClick={ecran.ouvrirCreation}
        >
          +
        </button>
      )}
    </div>
  );
}

/** The sort state a column heading announces: only the sort column says one. */
function etatTriAria(ecran: EcranCourant, cle: string): 'ascending' | 'descending' | undefined {
  if (ecran.triColonne !== cle) return undefined;
  return ecran.triSens === 'asc' ? 'ascending' : 'descending';
}

/**
 * A heading's label as a button, so that Tab reaches it and Enter or Space acts on it; its click
 * rises to the heading cell, which sorts (or targets the column in alignment mode).
 */
function BoutonEntete({ children }: { children: string }) {
  return (
    <button type="button" class="kestro-th-bouton">
      {children}
    </button>
  );
}

function CaseToutSelectionner({ ecran }: Proprietes) {
  return (
    <label class="kestro-case-cible">
      <input
        type="checkbox"
        aria-label="Tout sélectionner"
        title="Tout sélectionner"
        checked={toutEstSelectionne(ecran.selection, ecran.filtrees)}
        disabled={!ecran.complet}
        onChange={ecran.basculerToutSelectionner}
      />
    </label>
  );
}

function CaseLigne({ ecran, fiche }: Proprietes & { fiche: FicheModule }) {
  return (
    <label class="kestro-case-cible">
      <input
        type="checkbox"
        aria-label={`Sélectionner ${cleTitreFiche(ecran.config, fiche)}`}
        checked={ecran.selection.includes(fiche.id)}
        onChange={() => ecran.basculerSelection(fiche.id)}
      />
    </label>
  );
}

/** What a cell of the full table shows for a value. */
function ContenuCellule({ ecran, cle, fiche, premiere }: Proprietes & { cle: string; fiche: FicheModule; premiere: boolean }) {
  const contenu = contenuCellule(champDe(ecran, cle), cle, fiche[cle], ecran.devise, 'complete', premiere && fiche.est_exemple === true);
  if (contenu === null) return null;
  if (contenu.genre === 'statut') return <span class={classeBadge(contenu.texte)}>{contenu.texte}</span>;
  if (contenu.genre === 'montant') return <>{contenu.texte}</>;
  return (
    <>
      {contenu.exemple && <span class="kestro-badge gris kestro-badge-exemple">EXEMPLE</span>}
      {contenu.texte}
    </>
  );
}

/** What a cell of the phone table shows for a value. */
function ContenuCelluleTelephone({ ecran, cle, fiche, premiere }: Proprietes & { cle: string; fiche: FicheModule; premiere: boolean }) {
  const contenu = contenuCellule(champDe(ecran, cle), cle, fiche[cle], ecran.devise, 'telephone', premiere && fiche.est_exemple === true);
  if (contenu === null) return null;
  if (contenu.genre === 'statut') {
    return (
      <span class={classeBadge(contenu.texte, 'kestro-badge-mob')} title={contenu.texte}>
        {contenu.court}
      </span>
    );
  }
  if (contenu.genre === 'montant') return <>{contenu.texte}</>;
  return (
    <>
      <strong class="kestro-cell-mob-txt" title={contenu.texte}>
        {contenu.texte}
      </strong>
      {contenu.exemple && (
        <span class="kestro-ex-tag" title="Exemple pré-rempli">
          EX
        </span>
      )}
    </>
  );
}

/** Inline alignment and padding of a table cell, with the attributes that name them. */
function styleAlignement(a: { h: string; v: string; pad: keyof typeof margesCelluleCss }) {
  return {
    style: { textAlign: a.h, verticalAlign: a.v, padding: margesCelluleCss[a.pad] },
    'data-align-h': a.h,
    'data-align-v': a.v,
    'data-align-pad': a.pad,
  };
}

function TableComplete({ ecran }: Proprietes) {
  const { config, alignement, modeAlignement, cibleAlignement: cible } = ecran;
  const colonnes = config.colonnes.slice(0, 6);
  const estCible = (ligneId: string, cle: string) => cible !== null && cible.ligneId === ligneId && cible.colCle === cle;
  return (
    <div class="kestro-table-wrap">
      <table
        class={`kestro-table${modeAlignement ? ' mode-alignement' : ''}`}
        data-testid={`liste-${config.id}`}
        style={{ '--kestro-cell-pad': margesCelluleCss[alignement.densiteGlobale] }}
      >
        <thead>
          <tr>
            <th class="kestro-col-chk">
              <CaseToutSelectionner ecran={ecran} />
            </th>
            {colonnes.map((cle) => {
              const champ = champDe(ecran, cle);
              const marque = ecran.triColonne === cle ? (ecran.triSens === 'asc' ? ' [A-Z]' : ' [Z-A]') : '';
              const a = alignementEffectif(alignement, LIGNE_ENTETE, cle, champ?.type ?? '');
              return (
                <th
                  key={cle}
                  class={`kestro-th-tri${champ && estChampMontant(cle, champ.type) ? ' kestro-num' : ''}${estCible(LIGNE_ENTETE, cle) ? ' cell-align-active' : ''}`}
                  title={modeAlignement ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)'}
                  aria-sort={etatTriAria(ecran, cle)}
                  {...styleAlignement(a)}
                  onClick={() => (modeAlignement ? ecran.ciblerCellule(LIGNE_ENTETE, cle, true, 0) : ecran.basculerTri(cle))}
                  onDblClick={() => ecran.ciblerCellule(LIGNE_ENTETE, cle, true, 0)}
                >
                  <BoutonEntete>{(champ?.libelle ?? cle) + marque}</BoutonEntete>
                </th>
              );
            })}
            <th class="kestro-col-act">Actions</th>
          </tr>
        </thead>
        <tbody>
          {ecran.lignesAffichees.map((fiche, rang) => (
            <tr key={fiche.id} data-fiche-id={fiche.id}>
              <td class="kestro-col-chk">
                <CaseLigne ecran={ecran} fiche={fiche} />
              </td>
              {colonnes.map((cle, i) => {
                const champ = champDe(ecran, cle);
                const a = alignementEffectif(alignement, fiche.id, cle, champ?.type ?? '');
                const classes = [champ && estChampMontant(cle, champ.type) ? 'kestro-num' : '', estCible(fiche.id, cle) ? 'cell-align-active' : '']
                  .filter(Boolean)
                  .join(' ');
                return (
                  <td
                    key={cle}
                    data-cell-key={`${fiche.id}::${cle}`}
                    class={classes || undefined}
                    {...styleAlignement(a)}
                    onClick={modeAlignement ? () => ecran.ciblerCellule(fiche.id, cle, false, rang + 1) : undefined}
                    onDblClick={() => ecran.ciblerCellule(fiche.id, cle, false, rang + 1)}
                  >
                    <ContenuCellule ecran={ecran} cle={cle} fiche={fiche} premiere={i === 0} />
                  </td>
                );
              })}
              <td class="kestro-col-act">
                <button type="button" class="kestro-btn" onClick={() => ecran.ouvrirFiche(fiche)}>
                  Ouvrir
                </button>
                {ecran.droits.peutEcrire && (
                  <button
                    type="button"
                    class="kestro-btn"
                    aria-label="Modifier"
                    title="Modifier"
                    data-testid={`modifier-ligne-${config.id}`}
                    onClick={() => ecran.ouvrirEdition(fiche)}
                  >
                    {elementIcone('crayon', 16)}
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/**
 * A phone column's class and width: a text column keeps room for its least characters (0.78 em
 * each, enough for bold capitals), and says how many (`data-caracteres-min`).
 */
function largeurColonneTelephone(col: ColonneTelephone): {
  class: string;
  style?: { minWidth: string };
  'data-caracteres-min'?: number;
} {
  const classe = `align-${col.align} kestro-col-${col.largeur}${col.extensible ? ' extensible' : ''}`;
  if (col.largeur !== 'texte') return { class: classe };
  return { class: classe, style: { minWidth: `${col.caracteresMin * 0.78}em` }, 'data-caracteres-min': col.caracteresMin };
}

function TableTelephone({ ecran }: Proprietes) {
  const { config, filtrees } = ecran;
  const colonnes = colonnesTelephone(config, 3);
  const totaux = ecran.complet ? totauxColonnes(filtrees, colonnes) : null;
  const etendueTotal = Math.max(1, colonnes.findIndex((c, i) => i > 0 && c.estMontant));
  return (
    <div class="kestro-table-wrap kestro-table-wrap-mobile" data-mobile-table="1">
      <table class="kestro-table kestro-table-mobile" data-testid={`liste-${config.id}`}>
        <thead>
          <tr>
            <th class="kestro-col-chk">
              <CaseToutSelectionner ecran={ecran} />
            </th>
            {colonnes.map((col) => (
              <th
                key={col.cle}
                {...largeurColonneTelephone(col)}
                class={`kestro-th-tri ${largeurColonneTelephone(col).class}`}
                aria-sort={etatTriAria(ecran, col.cle)}
                onClick={() => ecran.basculerTri(col.cle)}
              >
                <BoutonEntete>{col.libelleCourt + (ecran.triColonne === col.cle ? (ecran.triSens === 'asc' ? ' ▲' : ' ▼') : '')}</BoutonEntete>
              </th>
            ))}
            <th aria-label="Actions">⋮</th>
          </tr>
        </thead>
        <tbody>
          {ecran.lignesAffichees.map((fiche) => (
            <tr key={fiche.id} data-fiche-id={fiche.id}>
              <td class="kestro-col-chk">
                <CaseLigne ecran={ecran} fiche={fiche} />
              </td>
              {colonnes.map((col, i) => (
                <td key={col.cle} {...largeurColonneTelephone(col)} onClick={() => ecran.ouvrirFiche(fiche)}>
                  <ContenuCelluleTelephone ecran={ecran} cle={col.cle} fiche={fiche} premiere={i === 0} />
                </td>
              ))}
              <td>
                <button
                  type="button"
                  class="kestro-row-menu-btn"
                  aria-label={`Actions pour ${cleAffichageFiche(fiche)}`}
                  data-testid={`btn-actions-ligne-${config.id}`}
                  onClick={() => ecran.ouvrirActionsLigne(ecran.actionsLigne === fiche.id ? null : fiche.id)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          ))}
        </tbody>
        {totaux && (
          <tfoot>
            <tr class="kestro-table-total-row" data-testid={`ligne-totaux-${config.id}`}>
              <td />
              {/* The label spans the columns before the first amount, so a narrow reference never cuts it. */}
              {colonnes.map((col, i) =>
                i > 0 && i < etendueTotal ? null : (
                  <td key={col.cle} class={`align-${col.align} kestro-col-${col.largeur}`} colSpan={i === 0 ? etendueTotal : undefined}>
                    {i === 0
                      ? `Total (${filtrees.length})`
                      : col.estMontant
                        ? formaterMontant(totaux[col.cle] ?? 0, ecran.devise)
                        : ''}
                  </td>
                ),
              )}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}

function FeuilleActionsLigne({ ecran }: Proprietes) {
  const fiche = ecran.fiches.find((f) => f.id === ecran.actionsLigne);
  if (!fiche) return null;
  const cle = cleAffichageFiche(fiche);
  const fermer = () => ecran.ouvrirActionsLigne(null);
  const { config, droits } = ecran;
  return (
    <CadreModal variante="feuille" etiquette={`Actions — ${cle}`} testId={`menu-actions-ligne-${config.id}`} surClicFond={fermer} surEchap={fermer}>
      <div class="kestro-sheet-bar">
        <button type="button" class="kestro-btn" data-testid="btn-retour-actions-ligne" onClick={fermer}>
          {elementIcone('chevron-gauche', 16)} Retour
        </button>
        <strong class="kestro-sheet-titre">{cle}</strong>
        <button type="button" class="kestro-btn" data-testid="btn-fermer-actions-ligne" onClick={fermer}>
          {elementIcone('fermer', 16)} Fermer
        </button>
      </div>
      <button type="button" class="kestro-btn kestro-sheet-item" data-testid={`action-ouvrir-${config.id}`} onClick={() => ecran.ouvrirFiche(fiche)}>
        {elementIcone('document', 16)}
        {' Ouvrir la fiche détaillée'}
      </button>
      {droits.peutEcrire && (
        <button
          type="button"
          class="kestro-btn kestro-sheet-item"
          data-testid={`modifier-ligne-${config.id}`}
          onClick={() => ecran.ouvrirEdition(fiche)}
        >
          {elementIcone('crayon', 16)}
          {" Modifier l'enregistrement"}
        </button>
      )}
      <button type="button" class="kestro-btn kestro-sheet-item" data-testid={`action-pdf-ligne-${config.id}`} onClick={() => ecran.ouvrirApercuFiche(fiche)}>
        {elementIcone('apercu', 16)}
        {' Aperçu & PDF A4'}
      </button>
      <button
        type="button"
        class="kestro-btn kestro-sheet-item"
        {...ecran.travaux.impression.bouton()}
        onClick={ecran.travaux.impression.lancer(() => ecran.imprimerFiche(fiche), `ligne:${fiche.id}`)}
      >
        {elementIcone('imprimer', 16)}
        {' Imprimer A4'}
      </button>
      {droits.peutSupprimer && (
        <button type="button" class="kestro-btn kestro-sheet-item destructif" onClick={() => ecran.demanderSuppressionLigne(fiche)}>
          {elementIcone('corbeille', 16)}
          {' Supprimer'}
        </button>
      )}
    </CadreModal>
  );
}

/**
 * An invisible mark under the table: when it comes near the screen, the next slice of rows is drawn.
 * The observer is made again after each slice, so a tall screen keeps asking until it is filled.
 */
function SuiteDeListe({ dessinees, onProche }: { dessinees: number; onProche: () => void }) {
  const repere = useRef<HTMLDivElement>(null);
  const rappel = useRef(onProche);
  rappel.current = onProche;
  useEffect(() => {
    const element = repere.current;
    if (!element) return;
    if (typeof IntersectionObserver === 'undefined') {
      // Without the observer, slices keep coming one after another until every row is drawn.
      rappel.current();
      return;
    }
    const observateur = new IntersectionObserver(
      (entrees) => {
        if (entrees.some((e) => e.isIntersecting)) rappel.current();
      },
      { rootMargin: '0px 0px 800px 0px' },
    );
    observateur.observe(element);
    return () => observateur.disconnect();
  }, [dessinees]);
  return <div ref={repere} class="kestro-suite-liste" aria-hidden="true" />;
}
