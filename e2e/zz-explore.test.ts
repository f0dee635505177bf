import { readFile } from 'node:fs/promises';
import { test } from 'vitest';
import { lancerChromium, servirDossier } from './outils/navigateur';
import { entrerDansApplication } from './outils/session';
test('x', async () => {
const serveur = await servirDossier();
const chrome = await lancerChromium();
const page = await chrome.contexte.newPage();
page.on('pageerror', (e) => console.log('ERR', e.message));
await page.setViewportSize({ width: 1366, height: 768 });
await page.goto(serveur.url);
await entrerDansApplication(page, { nomOrganisme: 'Les Flamboyants' });
const axe = await readFile('/work/wt/f33/node_modules/axe-core/axe.min.js', 'utf8');
async function audit(nom: string) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axe);
  const r = await page.evaluate(async () => {
    const res = await (window as any).axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return res.violations.filter((v: any) => v.impact === 'serious' || v.impact === 'critical').map((v: any) => `${v.id} ${v.impact}: ${v.nodes.slice(0, 4).map((n: any) => n.target.join(' ') + ' | ' + (n.any[0]?.message ?? n.failureSummary).slice(0, 160)).join(' || ')}`);
  });
  console.log(nom, JSON.stringify(r, null, 1));
}
const ids = await page.locator('.kestro-sidebar button').evaluateAll((b) => b.map((x) => x.getAttribute('data-testid')));
console.log(ids);
for (const theme of ['clair', 'sombre']) {
  if (theme === 'sombre') { await page.getByTestId('bouton-theme').click(); await page.waitForFunction(() => document.documentElement.dataset.theme === 'sombre'); }
  for (const id of ids) {
    await page.getByTestId(id!).click();
    await page.waitForTimeout(400);
    for (const [w, h] of [[1366, 768], [360, 640]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForTimeout(300);
      await audit(`${theme} ${id} ${w}`);
    }
    await page.setViewportSize({ width: 1366, height: 768 });
  }
}
await chrome.fermer(); await serveur.fermer();

}, 600000);
