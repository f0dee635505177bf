// The detail sheet of one record: every field in definition order, then the record's actions.
import { useRef } from 'preact/hooks';
import { champStatut } from '../catalogue';
import { couleurStatut, formaterValeurChamp, profilsLibellesChamps } from '../fields';
import { elementIcone } from '../icones';
import type { FicheModule } from '../store';
import { useFocusVue } from '../shell';
import type { EcranCourant } from './contexte';
import { SelecteurOrientation } from '../documents';
import { cleTitreFiche, largeursEntreesFiche } from './formulaire';

// Longer displayed values take the whole width of the sheet.
const LONGUEUR_ENTREE_LONGUE = 26;

export function VueFiche({ ecran, fiche }: { ecran: EcranCourant; fiche: FicheModule }) {
  const { config, devise, droits, travaux } = ecran;
  const profils = profilsLibellesChamps(config.champs, devise);
  const statut = champStatut(config);
  const valeurStatut = statut ? String(fiche[statut.cle] ?? '') : '';
  const entrees = config.champs.map((champ) => {
    const affiche = formaterValeurChamp(champ, fiche[champ.cle], devise);
    return { champ, affiche, longue: champ.type === 'textarea' || affiche.length > LONGUEUR_ENTREE_LONGUE };
  });
  const largeurs = largeursEntreesFiche(entrees.map((e) => e.longue));
  const vue = useRef<HTMLElement>(null);
  useFocusVue(vue);

  return (
    <article ref={vue} class="kestro-card kestro-fiche" data-testid={`fiche-${config.id}`}>
      <header class="kestro-fiche-hdr">
        <div>
          <h3>{`Fiche ${config.objetCentral} — ${cleTitreFiche(config, fiche)}`}</h3>
          <p class="kestro-fiche-version">{`Version ${fiche.version_enregistrement ?? 1}`}</p>
        </div>
        {valeurStatut && <span class={['kestro-badge', couleurStatut(valeurStatut)].filter(Boolean).join(' ')}>{valeurStatut}</span>}
      </header>
      <dl class="kestro-fiche-grid">
        {entrees.map(({ champ, affiche }, i) => (
          <div key={champ.cle} class="kestro-fiche-item" data-fiche-col={largeurs[i]}>
            <dt>{profils[champ.cle]?.label ?? champ.libelle}</dt>
            <dd>
              {champ.type === 'statut' && affiche !== '—' ? (
                <span class={['kestro-badge', couleurStatut(affiche)].filter(Boolean).join(' ')}>{affiche}</span>
              ) : (
                affiche
              )}
            </dd>
          </div>
        ))}
      </dl>
      <div class="kestro-fiche-actions kestro-no-print">
        {droits.peutSupprimer && (
          <button
            type="button"
            class="kestro-btn destructif"
            data-testid={`supprimer-fiche-${config.id}`}
            onClick={() => ecran.demanderSuppressionFiche(fiche)}
          >
            {elementIcone('corbeille', 16)}
            {' Supprimer'}
          </button>
        )}
        {droits.peutEcrire && (
          <button type="button" class="kestro-btn" data-testid={`modifier-fiche-${config.id}`} onClick={() => ecran.ouvrirEdition(fiche)}>
            {elementIcone('crayon', 16)}
            {' Modifier'}
          </button>
        )}
        <SelecteurOrientation
          valeur={ecran.orientations.fiche}
          typeDocument="fiche"
          compact
          testIdPrefix="orientation-fiche"
          onChange={(o) => ecran.changerOrientation('fiche', o)}
        />
        <button
          type="button"
          class="kestro-btn"
          data-testid={`whatsapp-${config.id}`}
          {...travaux.whatsApp.bouton()}
          onClick={travaux.whatsApp.lancer(() => ecran.partagerFicheWhatsApp(fiche))}
        >
          {elementIcone('partage', 16)}
          {' WhatsApp'}
        </button>
        <button
          type="button"
          class="kestro-btn"
          data-testid={`imprimer-fiche-${config.id}`}
          {...travaux.impression.bouton()}
          onClick={travaux.impression.lancer(() => ecran.imprimerFiche(fiche), `fiche:${fiche.id}`)}
        >
          {elementIcone('imprimer', 16)}
          {' Imprimer'}
        </button>
        <button type="button" class="kestro-btn primaire" data-testid={`apercu-fiche-${config.id}`} onClick={() => ecran.ouvrirApercuFiche(fiche)}>
          {elementIcone('apercu', 16)}
          {' Aperçu & PDF A4'}
        </button>
      </div>
    </article>
  );
}
