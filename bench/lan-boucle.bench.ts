// LAN exchange benchmark in headless chromium with a real IndexedDB and the real windowless
// host (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.lan.config.ts
//
// With 10,000 residents on the owner's device it measures the owner's pull-and-apply cycle
// (page time and host time, median and p95 of 20 cycles: with nothing new, and applying one
// saved resident then publishing) beside its floor (one versioned write), and the test relay's
// share of the host commands (page to Node to the host and back, minus the host's own answer
// time), apart. Then, with the owner's page slowed 6x (CPU throttling), the delay from a phone's
// accepted save (a mutation posted to the LAN server) to the commit of the record in the owner's
// database by the owner's 2 s loop, median and p95 over 20 saves, and the ticks that ran or
// were skipped. Goals: a cycle <= 30 ms of page time; a delay <= 3 s at p95 with no tick skipped.
import { execSync } from 'node:child_process';
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { lancerHote, relierHote } from '../e2e/outils/hote';
import { lancerChromium } from '../e2e/outils/navigateur';
import { servirPage } from '../e2e/outils/page-essai';

const PAGE = fileURLToPath(new URL('./lan-page/', import.meta.url));
const NOMBRE = 10_000;
const TOURS = 20;
const TOURS_PLANCHER = 20;
const RALENTISSEMENT = 6;

const ms = (v: number) => `${v.toFixed(1)} ms`;
function quantiles(valeurs: number[]) {
  const t = [...valeurs].sort((a, b) => a - b);
  const rang = (q: number) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  return { mediane: rang(0.5), p95: rang(0.95) };
}

test('banc de l’échange Wi-Fi', async () => {
  const serveur = await servirPage(PAGE, 'banc-lan');
  const hote = await lancerHote();
  const chrome = await lancerChromium({ largeur: 1280, hauteur: 900 });
  try {
    const etat = JSON.parse((await hote.invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: '{}' })) ?? '{}') as { port: number };
    const url = `http://127.0.0.1:${etat.port}`;
    // The host's own answer time of each command, seen from Node: the relay is what the page sees beyond it.
    const coteHote: { commande: string; ms: number }[] = [];
    await relierHote(chrome.contexte, {
      ...hote,
      async invoquer(commande, args) {
        const debut = performance.now();
        try {
          return await hote.invoquer(commande, args);
        } finally {
          coteHote.push({ commande, ms: performance.now() - debut });
        }
      },
    });
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await page.waitForFunction(() => 'bancLan' in window);

    const sel = randomBytes(16).toString('hex');
    const compte = {
      id: randomUUID(),
      identifiant: 'awa',
      nom_affiche: 'awa',
      nom_complet: 'Awa Diallo',
      role: 'operateur',
      sel_hex: sel,
      pin_hash_hex: pbkdf2Sync('135790', Buffer.from(sel, 'hex'), 600000, 32, 'sha256').toString('hex'),
      actif: true,
      cree_le: new Date().toISOString(),
    };
    const fiches = Array.from({ length: NOMBRE }, (_, i) => {
      const stamp = new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString();
      return {
        id: randomUUID(),
        op_uuid: randomUUID(),
        version_enregistrement: 1 + (i % 4),
        cree_le: stamp,
        modifie_le: stamp,
        est_exemple: false,
        est_formation: false,
        num_resident: `CH-${String(i).padStart(5, '0')}`,
        date_entree: '12/03/2026',
        nom_resident: `Résident numéro ${i}`,
        niveau_autonomie: 'Autonomie partielle (aide toilette / marche)',
        famille_referente: `Famille ${i % 97} · +242 06 000 ${String(i).padStart(4, '0')}`,
        age_resident: 65 + (i % 35),
        forfait_mensuel: 150000 + (i % 50) * 5000,
        statut: 'Résident permanent actif',
        observations: 'Régime hyposodé, marche quotidienne assistée avec canne, appel familial le dimanche.',
      };
    });
    const actif = await page.evaluate(([f, c]) => (window as never as { bancLan: { preparer(f: unknown[], c: unknown[]): Promise<boolean> } }).bancLan.preparer(f, c), [fiches, [compte]] as [unknown[], unknown[]]);
    if (!actif) throw new Error('serveur Wi-Fi arrêté');

    const tick = () => page.evaluate(() => (window as never as { bancLan: { tick(): Promise<{ total: number; hote: number; page: number }> } }).bancLan.tick());
    // The first cycle pushes the 10,000 records for the first time.
    const premier = await tick();
    // 20 cycles with nothing pulled and nothing changed.
    const vides: { total: number; hote: number; page: number }[] = [];
    for (let i = 0; i < TOURS; i += 1) vides.push(await tick());

    // A phone signs in; then 20 cycles that each apply one saved resident and publish.
    const connexion = (await (
      await fetch(`${url}/api/wifi/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: compte.pin_hash_hex, mot_de_passe_hash_hex: '', code_invite: '', nouveau_sel_hex: '', nouveau_pin_hash_hex: '', nouveau_mdp_hash_hex: '', device_label: 'banc' }),
      })
    ).json()) as { token: string };
    let numero = 0;
    const enregistrer = async () => {
      const op = randomUUID();
      numero += 1;
      const r = await fetch(`${url}/api/wifi/mutate`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${connexion.token}` },
        body: JSON.stringify({ op_uuid: op, type: 'upsert', table: 'residents_seniors_chambres', record: { ...fiches[0], id: randomUUID(), op_uuid: op, nom_resident: `Nouveau ${numero}` }, cree_le: new Date().toISOString(), force: false }),
      });
      if (r.status !== 200) throw new Error(`envoi refusé : ${r.status}`);
      return op;
    };
    const pleins: { total: number; hote: number; page: number }[] = [];
    for (let i = 0; i < TOURS; i += 1) {
      await enregistrer();
      pleins.push(await tick());
    }
    const construction = await page.evaluate((n) => (window as never as { bancLan: { constructionSnapshot(n: number): Promise<{ textes: number; relectures: number; identiques: boolean }> } }).bancLan.constructionSnapshot(n), TOURS_PLANCHER);
    const plancher = await page.evaluate((n) => (window as never as { bancLan: { plancherEcriture(n: number): Promise<number> } }).bancLan.plancherEcriture(n), TOURS_PLANCHER);
    // The relay: each command the page timed, paired in order with the host's own time for it.
    const vusPage = await page.evaluate(() => (window as never as { bancLan: { commandes(): { commande: string; ms: number }[] } }).bancLan.commandes());
    const relais: Record<string, number[]> = {};
    for (const nom of new Set(vusPage.map((c) => c.commande))) {
      const pagees = vusPage.filter((c) => c.commande === nom);
      const hotes = coteHote.filter((c) => c.commande === nom).slice(-pagees.length);
      relais[nom] = pagees.map((c, i) => c.ms - (hotes[i]?.ms ?? 0));
      (relais as Record<string, unknown>)[`${nom}:hote`] = hotes.map((c) => c.ms);
    }
    coteHote.length = 0;

    // The owner's 2 s loop runs on a page slowed 6x; a phone saves 20 residents at moments spread over the period.
    const cdp = await chrome.contexte.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: RALENTISSEMENT });
    await page.evaluate(() => (window as never as { bancLan: { demarrer(): void } }).bancLan.demarrer());
    const envois: { op: string; fin: number }[] = [];
    for (let i = 0; i < TOURS; i += 1) {
      const op = await enregistrer();
      envois.push({ op, fin: Date.now() });
      await new Promise((ok) => setTimeout(ok, 730));
    }
    const delais: number[] = [];
    for (const envoi of envois) {
      let arrivee: number | null = null;
      const limite = Date.now() + 15_000;
      while ((arrivee = await page.evaluate((op) => (window as never as { bancLan: { arrivee(op: string): number | null } }).bancLan.arrivee(op), envoi.op)) === null || arrivee < 0) {
        if (Date.now() > limite) throw new Error(`opération ${envoi.op} jamais appliquée`);
        await new Promise((ok) => setTimeout(ok, 50));
      }
      delais.push(arrivee - envoi.fin);
    }
    const boucle = await page.evaluate(() => (window as never as { bancLan: { arreter(): { lances: number; sautes: number } } }).bancLan.arreter());
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });

    const ligne = (nom: string, cycles: { total: number; hote: number; page: number }[]) => {
      const p = quantiles(cycles.map((c) => c.page));
      const h = quantiles(cycles.map((c) => c.hote));
      return `  ${nom} (${cycles.length}) : page médiane ${ms(p.mediane)}, p95 ${ms(p.p95)} ; hôte médiane ${ms(h.mediane)}, p95 ${ms(h.p95)}`;
    };
    const d = quantiles(delais);
    console.log(
      [
        `Échange Wi-Fi, ${NOMBRE} résidents sur le poste patron (machine : ${execSync('uptime').toString().trim()})`,
        `  premier cycle (publication complète) : page ${ms(premier.page)}, hôte ${ms(premier.hote)}`,
        ligne('cycle sans rien de nouveau', vides),
        ligne('cycle qui applique un enregistrement et publie', pleins),
        `  plancher : une écriture versionnée seule, médiane de ${TOURS_PLANCHER} : ${ms(plancher)} ; objectif : page ≤ 30 ms par cycle (rapport médiane ${(quantiles(pleins.map((c) => c.page)).mediane / plancher).toFixed(1)})`,
        `  construction du snapshot après un enregistrement, médiane de ${TOURS_PLANCHER} : depuis les textes gardés ${ms(construction.textes)}, contre tables relues et tout sérialisé ${ms(construction.relectures)} (rapport ${(construction.relectures / construction.textes).toFixed(1)} ; textes identiques : ${construction.identiques})`,
        ...['tirer_mutations_wifi', 'maj_snapshot_wifi'].filter((nom) => relais[nom]).map((nom) => {
          const r = quantiles(relais[nom]);
          const h = quantiles((relais as Record<string, unknown>)[`${nom}:hote`] as number[]);
          return `  relais de test (page → Node → hôte, hors réponse de l'hôte), ${nom} : médiane ${ms(r.mediane)}, p95 ${ms(r.p95)} ; réponse de l'hôte vue de Node : médiane ${ms(h.mediane)}, p95 ${ms(h.p95)}`;
        }),
        `  page ralentie ${RALENTISSEMENT}× : ${boucle.lances} tours de la minuterie lancés, ${boucle.sautes} sautés (objectif : aucun)`,
        `  enregistrement du téléphone → écriture validée dans la base du patron (${TOURS}) : médiane ${ms(d.mediane)}, p95 ${ms(d.p95)} (objectif p95 ≤ 3000 ms ; plancher de l'attente du tour de 2 s ≈ 1900-2000 ms)`,
      ].join('\n'),
    );
  } finally {
    await chrome.fermer();
    await serveur.fermer();
    await hote.fermer();
  }
});
