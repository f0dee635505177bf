// The visible frame once a session is open: banners, header, drawers, side bar, contextual bar,
// bottom bar. It keeps no state of its own: everything comes from the root.
import type { ComponentChildren, VNode } from 'preact';
import { useRef } from 'preact/hooks';
import { modulesMetier, type DefinitionModule } from './catalogue';
import { ATTRIBUT_REPOS_FOCUS, useCoucheClavier } from './fields';
import { elementIcone } from './icones';
import { destinationVisible } from './acces';
import { entreesMenu, testIdBarreLaterale, type EntreeMenu } from './menus';
import type { ValeursDerivees } from './shell';
import type { ContexteRacine } from './shell/etat';
import { LogoEtTitre } from './shell/LogoEtTitre';
import { PastilleMiseAJour } from './shell/PastilleMiseAJour';

export interface PropsCoquille {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  /** Whether the lock and disconnect controls can do their job (the session is plugged in). */
  verrouillageDisponible: boolean;
  bandeaux?: VNode | null;
  /** Dialogs drawn between the layout and the "Plus" drawer. */
  dialogues?: ComponentChildren;
  children?: ComponentChildren;
}

function classes(...noms: (string | false | null | undefined)[]): string {
  return noms.filter(Boolean).join(' ');
}

/** A drawer's screen entries, as the registry places them in that drawer. */
function EntreesTiroir({ racine, entrees }: { racine: ContexteRacine; entrees: readonly EntreeMenu[] }) {
  const { etat } = racine;
  return (
    <>
      {entrees.map((e) => (
        <button
          type="button"
          key={e.ecran}
          class={classes('kestro-menu-item', etat.ecranCourant === e.ecran && 'actif')}
          data-testid={e.testId}
          onClick={() => racine.ouvrirEcran(e.ecran, e.ecran === 'accueil')}
        >
          {elementIcone(e.icone)}
          <span>{e.libelle}</span>
          {e.pastilleMiseAJour && <PastilleMiseAJour visible={etat.rappelMiseAJour} />}
        </button>
      ))}
    </>
  );
}

function EntreeModule({ racine, module, testId }: { racine: ContexteRacine; module: DefinitionModule; testId?: string }) {
  const { etat } = racine;
  const actif = etat.ecranCourant === 'module' && etat.moduleCourant === module.id;
  return (
    <button
      type="button"
      class={classes('kestro-menu-item', actif && 'actif')}
      data-testid={testId}
      onClick={() => racine.ouvrirModule(module.id)}
    >
      {elementIcone(module.icone)}
      <span>{module.nom}</span>
    </button>
  );
}

function basculerTheme(racine: ContexteRacine, fermerTiroirs: boolean) {
  racine.modifier((e) => ({
    theme: e.theme === 'clair' ? 'sombre' : 'clair',
    ...(fermerTiroirs ? { menuModulesOuvert: false, menuPlusOuvert: false } : {}),
  }));
}

function EnTete({ racine, verrouillageDisponible }: { racine: ContexteRacine; verrouillageDisponible: boolean }) {
  const { etat, droits, refs } = racine;
  const identifiant = etat.compteCourant?.identifiant ?? '';
  const replie = etat.barreLateraleRepliee;
  return (
    <header class="kestro-header">
      <div class="kestro-header-groupe">
        {etat.ecranCourant !== 'accueil' && (
          <button
            type="button"
            class="kestro-hdr-btn kestro-tablet-only"
            data-testid="btn-retour-header"
            aria-label="Retour"
            onClick={racine.declencherRetour}
          >
            {elementIcone('chevron-gauche')}
          </button>
        )}
        <button
          type="button"
          class="kestro-hdr-btn kestro-hdr-btn-modules kestro-mobile-tablet-only"
          data-testid="bouton-menu-mobile"
          aria-label="Menu principal"
          aria-expanded={etat.menuModulesOuvert ? 'true' : 'false'}
          onClick={() => racine.modifier((e) => ({ menuModulesOuvert: !e.menuModulesOuvert, menuPlusOuvert: false }))}
        >
          {elementIcone('menu')}
          <span class="kestro-tablet-only">Modules</span>
        </button>
        <button
          type="button"
          class="kestro-hdr-btn kestro-desktop-only"
          data-testid="bouton-barre-laterale"
          aria-label={replie ? 'Afficher menu' : 'Masquer menu'}
          title={replie ? 'Afficher menu' : 'Masquer menu'}
          aria-pressed={replie ? 'true' : 'false'}
          onClick={() => racine.modifier((e) => ({ barreLateraleRepliee: !e.barreLateraleRepliee }))}
        >
          {elementIcone('menu')}
        </button>
        <LogoEtTitre refs={refs} />
      </div>
      <div class="kestro-header-groupe kestro-header-droite">
        <button
          type="button"
          class="kestro-hdr-btn kestro-hide-phone"
          data-testid="bouton-theme"
          aria-label="Changer de thème"
          title="Changer de thème"
          onClick={() => basculerTheme(racine, false)}
        >
          {elementIcone(etat.theme === 'clair' ? 'mode-sombre' : 'mode-clair')}
        </button>
        {destinationVisible('parametres', droits, etat.modeSecondaire) && (
          <button
            type="button"
            class="kestro-hdr-btn kestro-hide-phone"
            data-testid="bouton-parametres"
            aria-label="Paramètres"
            title="Paramètres"
            onClick={() => racine.ouvrirEcran('parametres')}
          >
            {elementIcone('parametres')}
          </button>
        )}
        {verrouillageDisponible && (
          <button
            type="button"
            class="kestro-hdr-btn kestro-hdr-btn-verrou"
            data-testid="bouton-verrouiller"
            aria-label={etat.modeSecondaire ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
            title={etat.modeSecondaire ? `Déconnexion (${identifiant})` : `Verrouiller (${identifiant})`}
            onClick={racine.verrouillerSession}
          >
            {elementIcone('cadenas')}
          </button>
        )}
      </div>
    </header>
  );
}

function BarreTiroir(props: { testId: string; retourId: string; fermerId: string; titre: string; fermer: () => void }) {
  return (
    <div class="kestro-drawer-bar" data-testid={props.testId}>
      <button type="button" class="kestro-btn kestro-btn-compact" data-testid={props.retourId} onClick={props.fermer}>
        {elementIcone('chevron-gauche', 16)} Retour
      </button>
      <strong class="kestro-drawer-titre">{props.titre}</strong>
      <button type="button" class="kestro-btn kestro-btn-compact" data-testid={props.fermerId} onClick={props.fermer}>
        {elementIcone('fermer', 16)} Fermer
      </button>
    </div>
  );
}

/** The theme and lock entries that end both drawers; only the lock entry's wording differs. */
function EntreesSession({
  racine,
  verrouillageDisponible,
  themeTestId,
  libelleVerrouiller,
}: {
  racine: ContexteRacine;
  verrouillageDisponible: boolean;
  themeTestId: string;
  libelleVerrouiller: string;
}) {
  const { etat } = racine;
  return (
    <>
      <button type="button" class="kestro-menu-item" data-testid={themeTestId} onClick={() => basculerTheme(racine, true)}>
        {elementIcone(etat.theme === 'clair' ? 'mode-sombre' : 'mode-clair')}
        <span>{etat.theme === 'clair' ? 'Mode sombre' : 'Mode clair'}</span>
      </button>
      {verrouillageDisponible && (
        <button type="button" class="kestro-menu-item destructif" onClick={racine.verrouillerSession}>
          {elementIcone(etat.modeSecondaire ? 'deconnexion' : 'cadenas')}
          <span>{etat.modeSecondaire ? 'Déconnexion Wi-Fi' : libelleVerrouiller}</span>
        </button>
      )}
    </>
  );
}

/**
 * An open drawer holds the keyboard: it takes the focus, keeps Tab inside, closes on Escape and,
 * once closed, gives the focus back to its button.
 */
function useTiroirClavier(fermer: () => void) {
  const tiroir = useRef<HTMLElement>(null);
  useCoucheClavier(tiroir, true, { surEchap: fermer });
  return tiroir;
}

function TiroirModules({ racine, verrouillageDisponible }: { racine: ContexteRacine; verrouillageDisponible: boolean }) {
  const fermer = () => racine.modifier({ menuModulesOuvert: false, menuPlusOuvert: false });
  const tiroir = useTiroirClavier(fermer);
  const entrees = entreesMenu('tiroirModules', racine.droits, racine.etat.modeSecondaire);
  return (
    <nav ref={tiroir} class="kestro-menu-panel kestro-drawer-modules" data-testid="drawer-modules" aria-label="Menu principal">
      <BarreTiroir
        testId="barre-drawer-modules"
        retourId="retour-drawer-modules"
        fermerId="fermer-drawer-modules"
        titre="Modules"
        fermer={fermer}
      />
      <div class="kestro-menu-section-lbl">Navigation</div>
      <EntreesTiroir racine={racine} entrees={entrees.filter((e) => e.avantModules)} />
      <div class="kestro-menu-section-lbl">Modules métier</div>
      {modulesMetier.map((module) => (
        <EntreeModule key={module.id} racine={racine} module={module} />
      ))}
      <div class="kestro-menu-section-lbl">Compte, Outils &amp; Administration</div>
      <EntreesTiroir racine={racine} entrees={entrees.filter((e) => !e.avantModules)} />
      <div class="kestro-menu-section-lbl">Session &amp; Affichage</div>
      <EntreesSession
        racine={racine}
        verrouillageDisponible={verrouillageDisponible}
        themeTestId="drawer-theme"
        libelleVerrouiller="Verrouiller la session"
      />
    </nav>
  );
}

function TiroirPlus({
  racine,
  derives,
  verrouillageDisponible,
}: {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  verrouillageDisponible: boolean;
}) {
  const fermer = () => racine.modifier({ menuModulesOuvert: false, menuPlusOuvert: false });
  const tiroir = useTiroirClavier(fermer);
  const autres = derives.modulesPlus;
  return (
    <nav ref={tiroir} class="kestro-menu-panel kestro-drawer-plus" data-testid="drawer-plus" aria-label="Menu Plus">
      <BarreTiroir
        testId="barre-drawer-plus"
        retourId="retour-drawer-plus"
        fermerId="fermer-drawer-plus"
        titre="Plus"
        fermer={fermer}
      />
      {autres.length > 0 && <div class="kestro-menu-section-lbl">Autres modules</div>}
      {autres.map((module) => (
        <EntreeModule key={module.id} racine={racine} module={module} />
      ))}
      <div class="kestro-menu-section-lbl">Compte, Outils &amp; Administration</div>
      <EntreesTiroir racine={racine} entrees={entreesMenu('tiroirPlus', racine.droits, racine.etat.modeSecondaire)} />
      <div class="kestro-menu-section-lbl">Affichage &amp; Session</div>
      <EntreesSession
        racine={racine}
        verrouillageDisponible={verrouillageDisponible}
        themeTestId="drawer-plus-theme"
        libelleVerrouiller="Verrouiller"
      />
    </nav>
  );
}

function BarreLaterale({ racine }: { racine: ContexteRacine }) {
  const { etat, droits } = racine;
  const entrees = entreesMenu('barreLaterale', droits, etat.modeSecondaire);
  const entree = (e: EntreeMenu) => (
    <button
      type="button"
      key={e.ecran}
      class={classes('kestro-nav-btn', etat.ecranCourant === e.ecran && 'actif')}
      data-testid={e.testId ?? testIdBarreLaterale(e.ecran)}
      title={e.libelle}
      onClick={() => racine.ouvrirEcran(e.ecran, e.ecran === 'accueil')}
    >
      {elementIcone(e.icone)}
      <span class="nav-label-full">{e.libelle}</span>
      <span class="nav-label-short">{e.libelleCourt ?? e.libelle}</span>
      {e.pastilleMiseAJour && <PastilleMiseAJour visible={etat.rappelMiseAJour} />}
    </button>
  );
  return (
    <nav
      class={classes('kestro-sidebar', etat.barreLateraleRepliee && 'replie')}
      aria-label="Navigation principale"
    >
      {entrees.filter((e) => e.avantModules).map(entree)}
      {modulesMetier.map((module) => (
        <button
          type="button"
          key={module.id}
          class={classes('kestro-nav-btn', etat.ecranCourant === 'module' && etat.moduleCourant === module.id && 'actif')}
          data-testid={testIdBarreLaterale(module.id)}
          title={module.nom}
          onClick={() => racine.ouvrirModule(module.id)}
        >
          {elementIcone(module.icone)}
          <span class="nav-label-full">{module.nom}</span>
          <span class="nav-label-short">{module.nomCourt || module.nom}</span>
        </button>
      ))}
      {entrees.filter((e) => !e.avantModules).map(entree)}
    </nav>
  );
}

function BarreContextuelle({ racine, derives }: { racine: ContexteRacine; derives: ValeursDerivees }) {
  const definition = derives.definitionEcran;
  if (!definition.afficherBarreContextuelle) return null;
  return (
    <div class="kestro-ctx-bar kestro-phone-only kestro-no-print" data-testid="barre-contextuelle-ecran">
      <button
        type="button"
        class="kestro-btn kestro-btn-compact"
        data-testid="btn-retour-contextuel"
        onClick={racine.declencherRetour}
      >
        {elementIcone('chevron-gauche', 18)} Retour
      </button>
      <strong class="kestro-ctx-titre">{definition.titreDefaut}</strong>
      {definition.afficherBoutonAccueil ? (
        <button
          type="button"
          class="kestro-btn kestro-btn-compact"
          data-testid="btn-accueil-contextuel"
          onClick={() => racine.ouvrirEcran('accueil', true)}
        >
          {elementIcone('accueil', 18)} Accueil
        </button>
      ) : (
        <span class="kestro-ctx-cale" aria-hidden="true" />
      )}
    </div>
  );
}

function BarreNavigationBas({ racine, derives }: { racine: ContexteRacine; derives: ValeursDerivees }) {
  const { etat } = racine;
  const masquee = derives.barreInferieureMasquee;
  return (
    <nav
      class={classes('kestro-bottom-nav kestro-no-print', masquee && 'kestro-bnav-hidden')}
      data-testid="barre-navigation-bas"
      aria-label="Navigation mobile"
    >
      {derives.modulesBarreInferieure.map((module) => (
        <button
          type="button"
          key={module.id}
          class={classes('kestro-nav-btn', etat.ecranCourant === 'module' && etat.moduleCourant === module.id && 'actif')}
          onClick={() => racine.ouvrirModule(module.id)}
        >
          {elementIcone(module.icone)}
          <span>{module.nomCourt || module.nom}</span>
        </button>
      ))}
      <button
        type="button"
        class={classes('kestro-nav-btn', etat.menuPlusOuvert && 'actif')}
        data-testid="btn-nav-plus"
        aria-expanded={etat.menuPlusOuvert ? 'true' : 'false'}
        onClick={() => racine.modifier((e) => ({ menuPlusOuvert: !e.menuPlusOuvert, menuModulesOuvert: false }))}
      >
        {elementIcone('bouton-plus')}
        <span>Plus</span>
      </button>
    </nav>
  );
}

export function Coquille({ racine, derives, verrouillageDisponible, bandeaux, dialogues, children }: PropsCoquille) {
  const { etat } = racine;
  return (
    <div class="kestro-shell">
      {bandeaux}
      {etat.modeFormation && (
        <div class="kestro-banner-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button
            type="button"
            class="kestro-btn kestro-btn-compact"
            onClick={() => racine.modifier({ modeFormation: false })}
          >
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <EnTete racine={racine} verrouillageDisponible={verrouillageDisponible} />
      {etat.menuModulesOuvert && <TiroirModules racine={racine} verrouillageDisponible={verrouillageDisponible} />}
      <div class="kestro-layout">
        <BarreLaterale racine={racine} />
        <main class="kestro-main">
          {/* Where the keyboard waits for a screen on its way, the drawer that asked for it gone. */}
          <div class="kestro-repos-focus" tabIndex={-1} {...{ [ATTRIBUT_REPOS_FOCUS]: '' }} />
          <BarreContextuelle racine={racine} derives={derives} />
          {children}
        </main>
      </div>
      {dialogues}
      {etat.menuPlusOuvert && (
        <TiroirPlus racine={racine} derives={derives} verrouillageDisponible={verrouillageDisponible} />
      )}
      <BarreNavigationBas racine={racine} derives={derives} />
    </div>
  );
}
