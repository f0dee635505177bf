// The one input for dates in forms: typing mask "JJ/MM/AAAA", live and full checks,
// segment selection on double click or double tap, and a calendar popover.

import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import {
  dateDuJour,
  isoVersDateFr,
  masquerSaisieDate,
  messagesDate,
  segmentDateAuCurseur,
  validerDate,
  validerDatePartielle,
} from '../catalogue';
import { elementIcone } from '../icones';
import { useRetourFocus } from './focus';
import { profilLibelleChamp } from './libelles';
import {
  anneesCalendrier,
  avancerDecennie,
  dateCalendrierInitiale,
  grilleMois,
  jourApresTouche,
  joursSemaineCourts,
  nomsMois,
  positionApresChiffres,
  reculerDecennie,
  texteDateChoisie,
} from './calendrier';
import type { PlacementTelephone, ProfilLargeur } from './agencement';
import './champ-date.css';

export interface ProprietesChampDate {
  /** Field key; also the input's id. */
  id: string;
  libelle: string;
  libelleOptimise?: string;
  valeur: string;
  obligatoire?: boolean;
  erreurExterne?: string;
  ratioPct?: number;
  profilLargeur?: ProfilLargeur;
  ligneIndex?: number;
  mobCol?: PlacementTelephone;
  onChange: (texte: string) => void;
}

// The system picker's input stays in the page (its picker needs it) but is never seen or reached.
const STYLE_SELECTEUR_SYSTEME = {
  position: 'absolute',
  right: '0',
  bottom: '0',
  width: '1px',
  height: '1px',
  opacity: '0',
  pointerEvents: 'none',
  border: '0',
  padding: '0',
} as const;

/** Two touch ends closer than this make a double tap. */
const DELAI_DOUBLE_TOUCHER_MS = 320;

function ouvrirSelecteurSysteme(champ: HTMLInputElement): void {
  const avecSelecteur = champ as HTMLInputElement & { showPicker?: () => void };
  if (typeof avecSelecteur.showPicker === 'function') {
    try {
      avecSelecteur.showPicker();
      return;
    } catch {
      // Some platforms refuse the picker (no user activation, hidden input): fall back to a click.
    }
  }
  champ.click();
}

export function ChampDate(props: ProprietesChampDate): JSX.Element {
  const { id, libelle, valeur, obligatoire = false, erreurExterne, onChange } = props;
  const ratioPct = props.ratioPct ?? 25;
  const profilLargeur = props.profilLargeur ?? 'modere';
  const ligneIndex = props.ligneIndex ?? 0;
  const mobCol = props.mobCol ?? 'full';

  const profil = profilLibelleChamp({ cle: id, libelle, type: 'date', obligatoire });
  const libelleCourt = props.libelleOptimise ?? profil.label;

  const [erreur, setErreur] = useState<string | undefined>(undefined);
  const [ouvert, setOuvert] = useState(false);
  const [affiche, setAffiche] = useState(() => dateCalendrierInitiale(valeur));
  // The grid's one Tab stop: the value's day (else today's) when opened, then where the keys lead;
  // in another shown month, the same day number (or that month's last day).
  const [jourCurseur, setJourCurseur] = useState(affiche.jour);
  const grilleJours = useRef<HTMLDivElement>(null);
  const curseurASuivre = useRef(false);
  const boite = useRef<HTMLDivElement>(null);
  const saisie = useRef<HTMLInputElement>(null);
  const systeme = useRef<HTMLInputElement>(null);
  const dernierToucher = useRef(0);
  const curseurAuClic = useRef<number | null>(null);

  // Closed, the popover hands the focus back to the button that opened it.
  useRetourFocus(ouvert);

  // Closing listeners exist only while the popover is open. They go in the same step that closes it
  // (the handler itself, else the layout cleanup run with the commit that removes the popover), so
  // a quick second Escape already reaches the dialog behind.
  useLayoutEffect(() => {
    const cadre = boite.current;
    if (!ouvert || !cadre) return undefined;
    let branche = true;
    const detacher = () => {
      if (!branche) return;
      branche = false;
      window.removeEventListener('kestro-back-cal', surRetour);
      window.removeEventListener('keydown', surTouche, true);
      document.removeEventListener('mousedown', surPression, true);
      document.removeEventListener('focusin', surFocusAilleurs, true);
    };
    const fermer = () => {
      detacher();
      setOuvert(false);
    };
    const surRetour = (e: Event) => {
      e.preventDefault();
      fermer();
    };
    const surTouche = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      fermer();
    };
    const surPression = (e: MouseEvent) => {
      if (e.target instanceof Node && cadre.contains(e.target)) return;
      fermer();
    };
    // Tab or Shift+Tab out of the field (past "Fermer", before the input) closes the calendar, as
    // a press outside does: it would otherwise cover the fields the focus goes on to. The text
    // typed stays. Read once the focus has landed, so that it stays where Tab put it.
    const surFocusAilleurs = (e: FocusEvent) => {
      if (e.target instanceof Node && !cadre.contains(e.target)) fermer();
    };
    window.addEventListener('kestro-back-cal', surRetour);
    window.addEventListener('keydown', surTouche, true);
    document.addEventListener('mousedown', surPression, true);
    document.addEventListener('focusin', surFocusAilleurs, true);
    return detacher;
  }, [ouvert]);

  const changerTexte = (texte: string, nouvelleErreur: string | undefined) => {
    setErreur(nouvelleErreur);
    onChange(texte);
  };

  const copierVersSysteme = (iso: string | undefined) => {
    if (iso && systeme.current) systeme.current.value = iso;
  };

  const surSaisie = (e: JSX.TargetedEvent<HTMLInputElement, Event>) => {
    const champ = e.currentTarget;
    const brut = champ.value;
    const curseur = champ.selectionStart ?? brut.length;
    const masque = masquerSaisieDate(brut);
    if (masque !== brut) {
      // Write the masked text at once: the parent may keep the same value and not re-render.
      champ.value = masque;
      if (document.activeElement === champ) {
        const position =
          curseur >= brut.length ? masque.length : positionApresChiffres(masque, brut.slice(0, curseur).replace(/\D/g, '').length);
        champ.setSelectionRange(position, position);
      }
    }
    changerTexte(masque, validerDatePartielle(masque, obligatoire).erreur);
  };

  const surSortie = (e: JSX.TargetedFocusEvent<HTMLInputElement>) => {
    const texte = e.currentTarget.value;
    if (texte.trim() === '') setErreur(obligatoire ? messagesDate.obligatoire : undefined);
    else setErreur(validerDate(texte).erreur);
  };

  const selectionnerSegment = (champ: HTMLInputElement, position: number) => {
    const [debut, fin] = segmentDateAuCurseur(position);
    champ.setSelectionRange(debut, Math.min(fin, champ.value.length));
  };

  const surClic = (e: JSX.TargetedMouseEvent<HTMLInputElement>) => {
    // The caret of the first click tells which segment a double click aims at.
    if (e.detail <= 1) curseurAuClic.current = e.currentTarget.selectionStart;
  };

  const surDoubleClic = (e: JSX.TargetedMouseEvent<HTMLInputElement>) => {
    const champ = e.currentTarget;
    selectionnerSegment(champ, curseurAuClic.current ?? champ.selectionStart ?? 0);
  };

  const surFinToucher = (e: JSX.TargetedTouchEvent<HTMLInputElement>) => {
    const champ = e.currentTarget;
    const maintenant = Date.now();
    if (maintenant - dernierToucher.current < DELAI_DOUBLE_TOUCHER_MS) {
      setTimeout(() => selectionnerSegment(champ, champ.selectionStart ?? 0), 0);
    }
    dernierToucher.current = maintenant;
  };

  const basculerCalendrier = () => {
    copierVersSysteme(validerDate(valeur).iso);
    const initiale = dateCalendrierInitiale(valeur);
    setAffiche(initiale);
    setJourCurseur(initiale.jour);
    setOuvert((o) => !o);
  };

  const choisirJour = (jour: number) => {
    const texte = texteDateChoisie(jour, affiche.mois, affiche.annee);
    const resultat = validerDate(texte);
    changerTexte(texte, resultat.erreur);
    copierVersSysteme(resultat.iso);
    setOuvert(false);
  };

  const choisirAujourdhui = () => {
    changerTexte(dateDuJour(), undefined);
    setOuvert(false);
  };

  const surDateSysteme = (e: JSX.TargetedEvent<HTMLInputElement, Event>) => {
    const iso = e.currentTarget.value;
    if (!iso) return;
    const texte = isoVersDateFr(iso);
    changerTexte(texte, validerDate(texte).erreur);
    setOuvert(false);
  };

  const erreurAffichee = erreur ?? erreurExterne;
  const valeurActuelle = validerDate(valeur).valide ? dateCalendrierInitiale(valeur) : undefined;
  const { casesVides, nombreJours } = grilleMois(affiche.annee, affiche.mois);
  const moisAffiche = valeurActuelle?.annee === affiche.annee && valeurActuelle.mois === affiche.mois;
  const jourTabulation = Math.min(jourCurseur, nombreJours);

  const surToucheGrille = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    const arrivee = jourApresTouche({ ...affiche, jour: jourTabulation }, e.key, e.shiftKey);
    if (!arrivee) return;
    e.preventDefault();
    curseurASuivre.current = true;
    setAffiche({ annee: arrivee.annee, mois: arrivee.mois, jour: arrivee.jour });
    setJourCurseur(arrivee.jour);
  };

  // A key that moved the Tab stop takes the focus along, once the grid shows the new day.
  useLayoutEffect(() => {
    if (!curseurASuivre.current) return;
    curseurASuivre.current = false;
    grilleJours.current?.querySelector<HTMLElement>('[tabindex="0"]')?.focus();
  });

  return (
    <div
      ref={boite}
      class="kestro-field court"
      data-ratio-pct={String(ratioPct)}
      data-profil-largeur={profilLargeur}
      data-ligne-form={String(ligneIndex)}
      data-mob-col={mobCol}
      style={{ '--kestro-ratio': String(ratioPct), position: 'relative' }}
    >
      <label for={id} title={profil.tooltip}>
        {libelleCourt}
        {obligatoire ? ' *' : ''}
      </label>
      <div class="kestro-date-box">
        <input
          ref={saisie}
          id={id}
          class="kestro-input"
          data-testid={`champ-${id}`}
          data-date-fr="1"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={erreurAffichee ? 'true' : undefined}
          aria-describedby={erreurAffichee ? `erreur-${id}` : undefined}
          value={valeur}
          onInput={surSaisie}
          onBlur={surSortie}
          onClick={surClic}
          onDblClick={surDoubleClic}
          onTouchEnd={surFinToucher}
        />
        <button
          type="button"
          class="kestro-date-cal-btn"
          data-testid={`calendrier-${id}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${libelle}`}
          aria-haspopup="dialog"
          aria-expanded={ouvert ? 'true' : 'false'}
          onClick={basculerCalendrier}
        >
          {elementIcone('calendrier', 18)}
        </button>
        <input
          ref={systeme}
          type="date"
          class="kestro-date-systeme"
          data-testid={`datepicker-${id}`}
          tabIndex={-1}
          aria-hidden="true"
          style={STYLE_SELECTEUR_SYSTEME}
          onChange={surDateSysteme}
        />
      </div>
      {ouvert && (
        <div class="kestro-cal-popover" role="dialog" aria-label={`Calendrier ${libelle}`} data-testid={`calendrier-popover-${id}`}>
          <div class="kestro-cal-nav-row">
            <button
              type="button"
              class="kestro-cal-step"
              title="Reculer de 10 ans"
              data-testid={`cal-decennie-moins-${id}`}
              onClick={() => setAffiche((a) => ({ ...a, annee: reculerDecennie(a.annee) }))}
            >
              -10a
            </button>
            <select
              class="kestro-cal-select"
              aria-label="Mois"
              data-testid={`cal-mois-${id}`}
              value={String(affiche.mois)}
              onChange={(e) => {
                const mois = Number(e.currentTarget.value);
                setAffiche((a) => ({ ...a, mois }));
              }}
            >
              {nomsMois.map((nom, i) => (
                <option key={nom} value={String(i)}>
                  {nom}
                </option>
              ))}
            </select>
            <select
              class="kestro-cal-select"
              aria-label="Année"
              data-testid={`cal-annee-${id}`}
              value={String(affiche.annee)}
              onChange={(e) => {
                const annee = Number(e.currentTarget.value);
                setAffiche((a) => ({ ...a, annee }));
              }}
            >
              {anneesCalendrier.map((annee) => (
                <option key={annee} value={String(annee)}>
                  {annee}
                </option>
              ))}
            </select>
            <button
              type="button"
              class="kestro-cal-step"
              title="Avancer de 10 ans"
              data-testid={`cal-decennie-plus-${id}`}
              onClick={() => setAffiche((a) => ({ ...a, annee: avancerDecennie(a.annee) }))}
            >
              +10a
            </button>
          </div>
          <div class="kestro-cal-weekdays">
            {joursSemaineCourts.map((j) => (
              <span key={j}>{j}</span>
            ))}
          </div>
          <div class="kestro-cal-days" ref={grilleJours} onKeyDown={surToucheGrille}>
            {Array.from({ length: casesVides }, (_, i) => (
              <span key={`vide-${i}`} class="kestro-cal-empty" />
            ))}
            {Array.from({ length: nombreJours }, (_, i) => i + 1).map((jour) => (
              <button
                key={jour}
                type="button"
                class={moisAffiche && valeurActuelle?.jour === jour ? 'kestro-cal-day actif' : 'kestro-cal-day'}
                tabIndex={jour === jourTabulation ? 0 : -1}
                aria-label={`${jour} ${nomsMois[affiche.mois]} ${affiche.annee}`}
                onClick={() => choisirJour(jour)}
              >
                {jour}
              </button>
            ))}
          </div>
          <div class="kestro-cal-foot">
            <button type="button" class="kestro-cal-step" onClick={choisirAujourdhui}>
              Aujourd'hui
            </button>
            <button
              type="button"
              class="kestro-cal-step"
              title="Sélecteur système"
              onClick={() => systeme.current && ouvrirSelecteurSysteme(systeme.current)}
            >
              Système
            </button>
            <button type="button" class="kestro-cal-step" onClick={() => setOuvert(false)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {erreurAffichee && (
        <div class="kestro-error" id={`erreur-${id}`} role="alert" data-testid={`erreur-date-${id}`}>
          {erreurAffichee}
        </div>
      )}
    </div>
  );
}
