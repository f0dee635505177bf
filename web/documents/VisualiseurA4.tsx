// The modal A4 viewer in which every document is shown before it is printed, saved or shared.
// It draws the document at a true A4 proportion; where the platform renders PDF pages (the
// Android host) it shows those pages instead. What printing and saving do is the caller's.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { configApplication, dateDuJour, imagesEditeur, villeSignatureEditeur } from '../catalogue';
import { partagerFichier, rendrePagesPdf, rendusPdfNatifsDisponibles, type PagePdfRendue } from '../bridge';
import { useCoucheClavier, useMenuClavier, useTravail } from '../fields';
import { elementIcone } from '../icones';
import type { Structure } from '../catalogue';
import { EVENEMENT_RETOUR_VISUALISEUR } from '../shell/retour';
import { marquerRetourTraite } from '../shell/sourcesRetour';
import { margesCelluleCss, type AlignementCellule, type AlignementH, type Densite } from './alignement';
import { formatA4, libelleOrientation, type Orientation, type TypeDocument } from './geometrie';
import { sourceImageAffichable } from './images';
import {
  TEXTE_SOMME,
  blocSignature,
  lignesMentions,
  logoDocument,
  titreMajuscules,
  type PaireFiche,
  type ResultatDocumentA4,
  type SectionDocument,
} from './modele';
import {
  nombrePages,
  pourcentageZoom,
  tailleFeuille,
  tranchePage,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
  type ModeAjustement,
} from './visualiseur';
import './documents.css';

/** Certificate mode: the sheet carries the publisher's identity and the award. */
export interface ModeOfficielKestro {
  apprenant: string;
  corpsTexte: string;
  dateReussite: string;
}

export interface ProprietesVisualiseurA4 {
  titre: string;
  sousTitre?: string;
  reference?: string;
  dateDocument?: string;
  structure: Structure;
  orientation: Orientation;
  typeDocument: TypeDocument;
  pairesFiche?: PaireFiche[];
  mentionSommeEnLettres?: string;
  sections?: SectionDocument[];
  entetes?: string[];
  lignes?: string[][];
  ligneTotaux?: string[];
  alignements?: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau?: Densite;
  signable?: boolean;
  modeOfficielKestro?: ModeOfficielKestro;
  genererPdfBase64?: () => Promise<Pick<ResultatDocumentA4, 'ok' | 'base64'>>;
  nomFichierPdf?: string;
  onChangerOrientation: (orientation: Orientation) => void;
  onImprimer: () => Promise<void> | void;
  onTelechargerPdf: () => Promise<void> | void;
  onOuvrirExterne?: () => Promise<void> | void;
  onPartager?: () => void;
  onFermer: () => void;
  statutOperation?: string;
}

const VIDE: never[] = [];

function celluleStyle(h: AlignementH, entree: AlignementCellule | undefined, densite: Densite): JSX.CSSProperties {
  return {
    textAlign: h,
    verticalAlign: entree?.v ?? 'middle',
    padding: margesCelluleCss[entree?.pad ?? densite],
  };
}

export function VisualiseurA4(props: ProprietesVisualiseurA4) {
  const {
    titre,
    sousTitre,
    reference,
    structure,
    orientation,
    typeDocument,
    pairesFiche = VIDE,
    mentionSommeEnLettres,
    sections = VIDE,
    entetes = VIDE,
    lignes = VIDE,
    ligneTotaux,
    alignements,
    alignementsEntetes,
    alignementsCellules,
    densiteTableau = 'normal',
    signable = true,
    modeOfficielKestro: certificat,
    genererPdfBase64,
    onFermer,
  } = props;
  const dateDocument = props.dateDocument || dateDuJour();

  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>('width');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [statutLocal, setStatutLocal] = useState('');
  const [menuOuvert, setMenuOuvert] = useState(false);
  const [pagesNatives, setPagesNatives] = useState<PagePdfRendue[]>([]);
  const [rendusEnCours, setRenduEnCours] = useState(false);
  const [hauteurDessinee, setHauteurDessinee] = useState(0);
  const pdfMemorise = useRef('');
  // Printing, saving, sharing and opening each act once per press: a double click prints one
  // page, saves one file, opens one chat.
  const impression = useTravail();
  const enregistrement = useTravail();
  const partage = useTravail();
  const ouvertureExterne = useTravail();
  const fond = useRef<HTMLDivElement>(null);
  const scene = useRef<HTMLDivElement>(null);
  const feuille = useRef<HTMLDivElement>(null);

  // The latest handlers and menu state, for the window listeners installed once.
  const courant = useRef({ menuOuvert, onFermer });
  courant.current = { menuOuvert, onFermer };

  const { largeur, hauteur } = tailleFeuille(orientation);
  const pagination = {
    orientation,
    nombreLignes: lignes.length,
    pageUnique: sections.length > 0 || pairesFiche.length > 0 || !!certificat,
    pagesNatives: pagesNatives.length,
  };
  const pages = nombrePages(pagination);
  const pageAffichee = Math.min(page, pages - 1);
  const dernierePage = pageAffichee === pages - 1;
  const tranche = tranchePage(lignes, pageAffichee, pagination);
  const imagePage = pagesNatives[pageAffichee];

  // A new orientation or title starts again on the first page, fitted to the width.
  useEffect(() => {
    setPage(0);
    setMode('width');
  }, [orientation, titre]);

  // The platform's own PDF pages, when it can render them; a newer change or closing drops a late result.
  useEffect(() => {
    setPagesNatives([]);
    pdfMemorise.current = '';
    if (!genererPdfBase64 || !rendusPdfNatifsDisponibles()) return;
    let abandonne = false;
    setRenduEnCours(true);
    (async () => {
      try {
        const pdf = await genererPdfBase64();
        if (abandonne || !pdf.ok || !pdf.base64) return;
        pdfMemorise.current = pdf.base64;
        const rendu = await rendrePagesPdf(pdf.base64, orientation === 'landscape' ? 1400 : 1200);
        if (!abandonne && rendu.ok && rendu.pages && rendu.pages.length > 0) setPagesNatives(rendu.pages);
      } catch {
        // The viewer keeps its own drawing of the document.
      } finally {
        if (!abandonne) setRenduEnCours(false);
      }
    })();
    return () => {
      abandonne = true;
    };
    // The rendering follows the document's shape, not every new function identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [orientation, titre, lignes.length, sections.length, pairesFiche.length]);

  // Escape and the root's back step close the options menu first, then the viewer. Like every
  // dialog, the viewer holds the keyboard while open and gives the focus back to its opener.
  const fermerCouche = () => {
    if (courant.current.menuOuvert) setMenuOuvert(false);
    else courant.current.onFermer();
  };
  useCoucheClavier(fond, true, { surEchap: fermerCouche });
  // Its options menu, open, holds the keyboard in its turn: Escape closes it alone.
  const menuOptions = useRef<HTMLDivElement>(null);
  useMenuClavier(menuOptions, menuOuvert, { surEchap: () => setMenuOuvert(false) });
  useEffect(() => {
    const surRetour = (e: Event) => {
      e.preventDefault();
      marquerRetourTraite(true);
      fermerCouche();
    };
    window.addEventListener(EVENEMENT_RETOUR_VISUALISEUR, surRetour);
    return () => window.removeEventListener(EVENEMENT_RETOUR_VISUALISEUR, surRetour);
  }, []);

  // Fit and zoom, at the next frame, whenever the stage or what it shows changes size.
  const ajuster = useRef(() => {});
  ajuster.current = () => {
    const element = scene.current;
    if (!element) return;
    const dessinee = feuille.current?.scrollHeight ?? 0;
    if (!imagePage && dessinee !== hauteurDessinee) setHauteurDessinee(dessinee);
    const hauteurContenu = imagePage
      ? Math.round((largeur * imagePage.heightPx) / Math.max(1, imagePage.widthPx))
      : Math.max(hauteur, dessinee);
    const suivant = zoomAjuste({
      mode,
      zoom,
      largeurScene: element.clientWidth,
      hauteurScene: element.clientHeight,
      largeurFeuille: largeur,
      hauteurContenu,
    });
    if (suivant !== zoom) setZoom(suivant);
  };
  useLayoutEffect(() => {
    const image = requestAnimationFrame(() => ajuster.current());
    return () => cancelAnimationFrame(image);
  }, [mode, zoom, largeur, hauteur, pageAffichee, pleinEcran, tranche.lignes.length, sections.length, pairesFiche.length, imagePage]);
  useEffect(() => {
    const surRedimension = () => requestAnimationFrame(() => ajuster.current());
    window.addEventListener('resize', surRedimension);
    const observateur = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(surRedimension);
    if (scene.current) observateur?.observe(scene.current);
    return () => {
      window.removeEventListener('resize', surRedimension);
      observateur?.disconnect();
    };
  }, []);

  const hauteurContenu = imagePage
    ? Math.round((largeur * imagePage.heightPx) / Math.max(1, imagePage.widthPx))
    : Math.max(hauteur, hauteurDessinee);
  const format = formatA4(orientation);

  async function action(statut: string, faire: () => Promise<void> | void) {
    setMenuOuvert(false);
    setStatutLocal(statut);
    try {
      await faire();
      setStatutLocal('');
    } catch (erreur) {
      // The callers report their own failures; one that escapes still gets a message.
      setStatutLocal(`Document impossible à produire : ${erreur instanceof Error ? erreur.message : String(erreur)}`);
    }
  }

  async function partager() {
    setMenuOuvert(false);
    if (props.onPartager) {
      props.onPartager();
      return;
    }
    setStatutLocal('Préparation du partage PDF…');
    try {
      let base64 = pdfMemorise.current;
      if (!base64 && genererPdfBase64) {
        const pdf = await genererPdfBase64();
        base64 = pdf.ok && pdf.base64 ? pdf.base64 : '';
      }
      if (!base64) {
        setStatutLocal('');
        await props.onTelechargerPdf();
        return;
      }
      const resultat = await partagerFichier(
        props.nomFichierPdf || `document-kestro-${orientation}.pdf`,
        'application/pdf',
        base64,
        titre,
      );
      setStatutLocal(resultat.message);
    } catch {
      setStatutLocal('Partage PDF impossible.');
    }
  }

  const statut = statutLocal || props.statutOperation || (rendusEnCours ? 'Rendu interne du PDF officiel en cours…' : '');
  const bouton = (actif: boolean) => `kestro-btn kestro-btn-compact${actif ? ' primaire' : ''}`;

  return (
    <div
      ref={fond}
      class={`kestro-modal-backdrop kestro-doc-viewer-bg${pleinEcran ? ' is-fs' : ''}`}
      role="dialog"
      aria-modal="true"
      aria-label={`Visualiseur PDF A4 : ${titre}`}
      data-pdf-source={pagesNatives.length ? 'native-pdfrenderer' : 'a4-proportionnel'}
      data-testid="visualiseur-a4-interne"
    >
      <div class={`kestro-doc-viewer-box${pleinEcran ? ' is-fs' : ''}`}>
        <div class="kestro-doc-v-header kestro-no-print" data-testid="barre-doc-superieure">
          <button type="button" class={bouton(false)} aria-label="Retour à l'écran précédent" data-testid="doc-btn-retour" onClick={onFermer}>
            {elementIcone('chevron-gauche', 18)} Retour
          </button>
          <strong class="kestro-doc-v-titre">{titre}</strong>
          <button type="button" class={bouton(false)} aria-label="Fermer le visualiseur documentaire" data-testid="fermer-apercu" onClick={onFermer}>
            {elementIcone('fermer', 18)} Fermer
          </button>
        </div>
        <div class="kestro-doc-v-zoombar kestro-no-print" data-testid="barre-doc-zoom">
          <div role="radiogroup" aria-label="Orientation A4" class="kestro-doc-v-groupe">
            {(['portrait', 'landscape'] as const).map((o) => (
              <button
                key={o}
                type="button"
                role="radio"
                aria-checked={orientation === o}
                class={bouton(orientation === o)}
                data-testid={`orientation-apercu-${o}`}
                onClick={() => props.onChangerOrientation(o)}
              >
                {o === 'portrait' ? 'Portrait' : 'Paysage'}
              </button>
            ))}
          </div>
          <div class="kestro-doc-v-groupe">
            <button type="button" class={bouton(false)} aria-label="Zoom arrière" data-testid="doc-zoom-moins" onClick={() => { setMode('manual'); setZoom((z) => zoomMoins(z)); }}>
              −
            </button>
            <span class="kestro-doc-v-pct" data-testid="doc-zoom-pct">{pourcentageZoom(zoom)}</span>
            <button type="button" class={bouton(false)} aria-label="Zoom avant" data-testid="doc-zoom-plus" onClick={() => { setMode('manual'); setZoom((z) => zoomPlus(z)); }}>
              +
            </button>
            <button type="button" class={bouton(mode === 'width')} title="Ajuster à la largeur" data-testid="doc-zoom-fit" onClick={() => setMode('width')}>
              Largeur
            </button>
            <button type="button" class={bouton(mode === 'page')} title="Ajuster à la page entière" data-testid="doc-zoom-page" onClick={() => setMode('page')}>
              Page
            </button>
            <button type="button" class={bouton(pleinEcran)} data-testid="doc-plein-ecran" onClick={() => setPleinEcran((p) => !p)}>
              {pleinEcran ? 'Réduire' : 'Plein écran'}
            </button>
          </div>
          <div class="kestro-doc-v-groupe">
            <button type="button" class={bouton(false)} data-testid="doc-page-prec" disabled={pageAffichee === 0} onClick={() => setPage(Math.max(0, pageAffichee - 1))}>
              Préc.
            </button>
            <span data-testid="doc-page-ind">{`Page ${pageAffichee + 1} sur ${pages}`}</span>
            <button type="button" class={bouton(false)} data-testid="doc-page-suiv" disabled={dernierePage} onClick={() => setPage(Math.min(pages - 1, pageAffichee + 1))}>
              Suiv.
            </button>
          </div>
        </div>
        {/* Focusable, so that the arrows and page keys scroll the sheet without a mouse. */}
        <div class="kestro-doc-v-stage" ref={scene} tabIndex={0} role="region" aria-label={`Document : ${titre}`}>
          <div class="kestro-doc-v-cadre" style={{ width: `${Math.ceil(largeur * zoom)}px`, height: `${Math.ceil(hauteurContenu * zoom)}px` }}>
            <div
              ref={feuille}
              class={`kestro-doc-a4-sheet ${orientation === 'landscape' ? 'paysage' : 'portrait'}${imagePage ? ' is-pdf-natif' : ''}`}
              data-orientation={orientation}
              data-testid="apercu-feuille-a4"
              style={{ width: `${largeur}px`, minHeight: `${hauteur}px`, transform: `scale(${zoom})`, transformOrigin: '0 0' }}
            >
              {imagePage ? (
                <img
                  src={imagePage.dataUrl}
                  alt={`Page PDF ${pageAffichee + 1} sur ${pages} — ${titre}`}
                  data-testid="apercu-page-pdf-native"
                  style={{ width: '100%', display: 'block' }}
                />
              ) : (
                <FeuilleDessinee
                  {...props}
                  dateDocument={dateDocument}
                  format={format}
                  page={pageAffichee}
                  pages={pages}
                  dernierePage={dernierePage}
                  lignesPage={tranche.lignes}
                  debutLignes={tranche.debut}
                  pairesFiche={pairesFiche}
                  sections={sections}
                  entetes={entetes}
                  densiteTableau={densiteTableau}
                  signable={signable}
                  typeDocument={typeDocument}
                  sousTitre={sousTitre}
                  reference={reference}
                  structure={structure}
                  mentionSommeEnLettres={mentionSommeEnLettres}
                  ligneTotaux={ligneTotaux}
                  alignements={alignements}
                  alignementsEntetes={alignementsEntetes}
                  alignementsCellules={alignementsCellules}
                  certificat={certificat}
                />
              )}
            </div>
          </div>
        </div>
        <div class="kestro-doc-v-footer kestro-no-print" data-testid="barre-doc-inferieure">
          <span class="kestro-doc-v-status" role="status" aria-live="polite" hidden={!statut}>
            {statut}
          </span>
          <button
            type="button"
            class={bouton(false)}
            data-testid="apercu-imprimer"
            {...impression.bouton()}
            onClick={impression.lancer(() => action(`Préparation de l'impression ${format}…`, props.onImprimer))}
          >
            {elementIcone('imprimer', 18)} Imprimer
          </button>
          <button
            type="button"
            class={bouton(true)}
            data-testid="apercu-telecharger-pdf"
            {...enregistrement.bouton()}
            onClick={enregistrement.lancer(() => action(`Enregistrement du PDF ${format}…`, props.onTelechargerPdf))}
          >
            {elementIcone('exporter', 18)} Enregistrer PDF
          </button>
          {(props.onPartager || genererPdfBase64) && (
            <button type="button" class={bouton(false)} data-testid="apercu-partager" {...partage.bouton()} onClick={partage.lancer(partager)}>
              {elementIcone('partage', 18)} Partager
            </button>
          )}
          {props.onOuvrirExterne && (
            <div class="kestro-doc-v-plus">
              <button
                type="button"
                class={bouton(menuOuvert)}
                aria-label="Autres options PDF"
                aria-haspopup="menu"
                aria-expanded={menuOuvert}
                aria-controls={menuOuvert ? 'visualiseur-menu-options' : undefined}
                data-testid="doc-menu-plus-actions"
                onClick={() => setMenuOuvert((o) => !o)}
              >
                ⋯
              </button>
              {menuOuvert && (
                <div ref={menuOptions} id="visualiseur-menu-options" class="kestro-doc-v-menu" role="menu" aria-label="Autres options PDF">
                  <button
                    type="button"
                    role="menuitem"
                    class="kestro-menu-item"
                    data-testid="apercu-ouvrir-externe"
                    {...ouvertureExterne.bouton()}
                    onClick={ouvertureExterne.lancer(() => {
                      setMenuOuvert(false);
                      return props.onOuvrirExterne?.();
                    })}
                  >
                    {elementIcone('document', 18)} Ouvrir dans lecteur externe
                  </button>
                </div>
              )}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

interface ProprietesFeuille {
  titre: string;
  sousTitre?: string;
  reference?: string;
  dateDocument: string;
  structure: Structure;
  orientation: Orientation;
  typeDocument: TypeDocument;
  format: string;
  page: number;
  pages: number;
  dernierePage: boolean;
  lignesPage: string[][];
  debutLignes: number;
  pairesFiche: PaireFiche[];
  sections: SectionDocument[];
  entetes: string[];
  ligneTotaux?: string[];
  alignements?: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau: Densite;
  mentionSommeEnLettres?: string;
  signable: boolean;
  certificat?: ModeOfficielKestro;
}

/** The sheet as the viewer draws it: the same blocks as the PDF, in page units. */
function FeuilleDessinee(p: ProprietesFeuille) {
  const paysage = p.orientation === 'landscape';
  const c = p.certificat;
  const logo = c ? imagesEditeur.logo.urlDonnees : sourceImageAffichable(logoDocument(p.structure));
  const sousTitre =
    p.sousTitre ||
    `Format ${libelleOrientation(p.orientation)} ${paysage ? '(297 × 210 mm)' : '(210 × 297 mm)'}${p.entetes.length ? ` · ${p.entetes.length} colonnes` : ''}`;
  const hEntete = (j: number) => p.alignementsEntetes?.[j]?.h ?? p.alignements?.[j] ?? 'left';
  const hCorps = (i: number, j: number) => p.alignementsCellules?.[i]?.[j]?.h ?? p.alignements?.[j] ?? 'left';
  const hTotal = (j: number): AlignementH => p.alignements?.[j] ?? 'left';
  return (
    <div class="kestro-doc-a4-colonne">
      <div class="kestro-doc-a4-stripe" />
      <div class="kestro-doc-header-3col kestro-doc-a4-hdr" data-testid="doc-a4-header-3col">
        {c ? (
          <div class="kestro-doc-a4-org">
            <div class="kestro-doc-a4-nom kestro-doc-a4-nom-editeur">{configApplication.nomEditeur}</div>
            <div class="kestro-doc-a4-slogan">{configApplication.sloganEditeur}</div>
            {configApplication.telephoneEditeur && <div class="kestro-doc-a4-tel">{configApplication.telephoneEditeur}</div>}
          </div>
        ) : (
          <div class="kestro-doc-a4-org">
            <div class="kestro-doc-a4-nom">{p.structure?.nomOrganisme}</div>
            {(Array.isArray(p.structure?.niveaux) ? p.structure.niveaux : []).map((niveau, i) => (
              <div key={i} class="kestro-doc-a4-niveau">
                {niveau}
              </div>
            ))}
          </div>
        )}
        <div class="kestro-doc-a4-logo">
          {logo && <img src={logo} alt={c ? imagesEditeur.logo.texteAlternatif : 'Logo entreprise'} class={c ? 'editeur' : ''} />}
        </div>
        {c ? (
          <div class="kestro-doc-a4-meta">
            {p.reference && (
              <div>
                <strong>Réf. :</strong> {p.reference}
              </div>
            )}
            <div>{`Réussite : ${c.dateReussite}`}</div>
            <div>{`Délivré le : ${p.dateDocument}`}</div>
          </div>
        ) : (
          <div class="kestro-doc-a4-meta">
            {[...lignesMentions(p), `Format : ${p.format}`].map((ligne, i) => (
              <div key={i}>{ligne}</div>
            ))}
          </div>
        )}
      </div>
      <h1 class={`kestro-doc-a4-titre${paysage ? ' paysage' : ''}`}>{titreMajuscules(p.titre)}</h1>
      <div class="kestro-doc-a4-soustitre">{sousTitre}</div>
      {c && (
        <div class="kestro-doc-a4-decerne">
          <div class="kestro-doc-a4-decerne-lbl">Décerné à</div>
          <div class="kestro-doc-a4-apprenant">{c.apprenant}</div>
          <div class="kestro-doc-a4-corps">{c.corpsTexte}</div>
        </div>
      )}
      {p.pairesFiche.length > 0 && (
        <div class={`kestro-doc-a4-paires${paysage ? ' paysage' : ''}`} data-testid="doc-a4-fiche-structuree">
          {p.pairesFiche.map((paire, i) => (
            <div key={i} class={`kestro-doc-a4-boite${paire.estMontant ? ' montant' : ''}${paire.pleineLargeur ? ' pleine' : ''}`}>
              <div class="kestro-doc-a4-boite-lbl">{paire.libelle}</div>
              <div class="kestro-doc-a4-boite-val">{paire.valeur}</div>
            </div>
          ))}
        </div>
      )}
      {p.entetes.length > 0 && (
        <table class={`kestro-doc-a4-table${paysage ? ' paysage' : ''}`}>
          <thead>
            <tr>
              {p.entetes.map((entete, j) => (
                <th key={j} style={celluleStyle(hEntete(j), p.alignementsEntetes?.[j], p.densiteTableau)}>
                  {entete}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {p.lignesPage.map((ligne, k) => {
              const i = p.debutLignes + k;
              return (
                <tr key={i}>
                  {p.entetes.map((_, j) => (
                    <td
                      key={j}
                      class={p.typeDocument === 'fiche' && j % 2 === 0 ? 'kestro-doc-a4-cle' : undefined}
                      style={celluleStyle(hCorps(i, j), p.alignementsCellules?.[i]?.[j], p.densiteTableau)}
                    >
                      {ligne?.[j] ?? ''}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
          {p.dernierePage && p.ligneTotaux && p.ligneTotaux.length > 0 && (
            <tfoot>
              <tr class="tot">
                {p.entetes.map((_, j) => (
                  <td key={j} style={celluleStyle(hTotal(j), undefined, p.densiteTableau)}>
                    {p.ligneTotaux?.[j] ?? ''}
                  </td>
                ))}
              </tr>
            </tfoot>
          )}
        </table>
      )}
      {p.dernierePage && p.mentionSommeEnLettres && (
        <div class="kestro-doc-a4-somme" data-testid="doc-a4-somme-lettres">
          <strong>{TEXTE_SOMME}</strong> {`${p.mentionSommeEnLettres}.`}
        </div>
      )}
      {p.sections.length > 0 && (
        <div class="kestro-doc-a4-sections">
          {p.sections.map((section, i) => (
            <div key={i} class={`kestro-doc-a4-section${section.encadre ? ` ${section.encadre}` : ''}`}>
              <h3>{section.titre}</h3>
              {(section.paragraphes ?? []).map((texte, k) => (
                <p key={k}>{texte}</p>
              ))}
              {section.points && section.points.length > 0 && (
                <ul>
                  {section.points.map((point, k) => (
                    <li key={k}>{point}</li>
                  ))}
                </ul>
              )}
            </div>
          ))}
        </div>
      )}
      {p.dernierePage && p.signable && (c ? <SignatureEditeur date={p.dateDocument} /> : <SignatureStructure structure={p.structure} date={p.dateDocument} />)}
      <div class="kestro-doc-a4-ftr">
        <span>{c ? `${configApplication.nomEditeur} — ${configApplication.sloganEditeur}` : p.structure?.nomOrganisme}</span>
        <strong>{`${p.format} · Page ${p.page + 1} sur ${p.pages}`}</strong>
      </div>
    </div>
  );
}

function SignatureStructure({ structure, date }: { structure: Structure; date: string }) {
  const bloc = blocSignature(structure, date);
  const signature = sourceImageAffichable(bloc.signature);
  const cachet = sourceImageAffichable(bloc.cachet);
  return (
    <div class="kestro-doc-a4-sign-single">
      <div class="kestro-doc-a4-faita">{bloc.faitA}</div>
      <div class="kestro-doc-a4-fonction">{bloc.fonction}</div>
      {bloc.signature || bloc.cachet ? (
        <>
          <div class="kestro-doc-a4-images">
            {signature && <img src={signature} alt="Signature" class="signature" />}
            {cachet && <img src={cachet} alt="Cachet" class="cachet" />}
          </div>
          <div class="kestro-doc-a4-importee">Signature importée</div>
        </>
      ) : (
        <div class="kestro-doc-a4-a-signer">Signature et cachet</div>
      )}
      {bloc.nomComplet && <div class="kestro-doc-a4-signataire">{bloc.nomComplet}</div>}
    </div>
  );
}

function SignatureEditeur({ date }: { date: string }) {
  return (
    <div class="kestro-doc-a4-sign-single editeur">
      <div class="kestro-doc-a4-faita">{`Fait à ${villeSignatureEditeur}, le ${date}`}</div>
      <div class="kestro-doc-a4-pour">{`POUR ${configApplication.nomEditeur}`}</div>
      <div class="kestro-doc-a4-titre-editeur">{configApplication.titreSignataireEditeur}</div>
      <div class="kestro-doc-a4-images">
        <img src={imagesEditeur.signature.urlDonnees} alt={imagesEditeur.signature.texteAlternatif} class="signature-editeur" />
        <img src={imagesEditeur.cachet.urlDonnees} alt={imagesEditeur.cachet.texteAlternatif} class="cachet-editeur" />
      </div>
      <div class="kestro-doc-a4-filet-or" />
      <div class="kestro-doc-a4-signataire editeur">{configApplication.nomSignataireEditeur}</div>
    </div>
  );
}
