import { afterEach, describe, expect, test, vi } from 'vitest';
import { installerAndroid, installerHote } from './faux-arrieres.test-outils';

// The support number is configuration: each test sets the one it needs.
const configuration = vi.hoisted(() => ({ nom: 'KESTRO Ombreval Pro', telephoneEditeurChiffres: '' }));
vi.mock('../catalogue', () => ({ configApplication: configuration }));

const { lienWhatsApp, ouvrirWhatsApp, partagerSurWhatsApp } = await import('./index');

const MESSAGE = "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

afterEach(() => {
  vi.unstubAllGlobals();
  configuration.telephoneEditeurChiffres = '';
});

describe('lienWhatsApp', () => {
  test.each([
    ['+242 06 612 34 56', '242066123456'],
    ['(00221) 77-000-11-22', '00221770001122'],
  ])('le numéro %j ne garde que ses chiffres', (telephone, chiffres) => {
    configuration.telephoneEditeurChiffres = '237600000000';
    expect(lienWhatsApp('Bonjour', telephone)).toBe(`https://wa.me/${chiffres}?text=Bonjour`);
  });

  test.each([['pas de numéro'], [''], ['+ ( ) -']])(
    'sans aucun chiffre (%j), le numéro du support est pris',
    (telephone) => {
      configuration.telephoneEditeurChiffres = '237600000000';
      expect(lienWhatsApp('x', telephone)).toBe('https://wa.me/237600000000?text=x');
    },
  );

  test('un repli vide : sans numéro, pas de destinataire même quand le support est configuré', () => {
    configuration.telephoneEditeurChiffres = '237600000000';
    expect(lienWhatsApp('x', '', '')).toBe('https://wa.me/?text=x');
    expect(lienWhatsApp('x', '+ ( )', '')).toBe('https://wa.me/?text=x');
    expect(lienWhatsApp('x', '+242 06 1', '')).toBe('https://wa.me/242061?text=x');
  });

  test('sans numéro du support configuré, le lien ouvre WhatsApp sans destinataire', () => {
    expect(lienWhatsApp('x', '')).toBe('https://wa.me/?text=x');
    expect(lienWhatsApp('x')).toBe('https://wa.me/?text=x');
  });

  test('le texte est encodé comme une composante d’URI (accents, &, #, retours à la ligne)', () => {
    const texte = 'Résident : Mme Diop & fils #12\nMontant : 150 000 FCFA ?';
    const lien = lienWhatsApp(texte, '242061234567');
    expect(lien).toBe(`https://wa.me/242061234567?text=${encodeURIComponent(texte)}`);
    expect(new URL(lien).searchParams.get('text')).toBe(texte);
  });
});

describe('ouvrirWhatsApp', () => {
  test("l'hôte ouvre le lien ; ni Android ni une fenêtre ne sont sollicités", async () => {
    const { appels } = installerHote({ ouvrir_url_externe: () => null });
    const openWhatsApp = vi.fn();
    installerAndroid({ openWhatsApp });
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const resultat = await ouvrirWhatsApp('Bonjour', '+242 06 612 34 56');
    expect(appels).toEqual([{ commande: 'ouvrir_url_externe', args: { url: 'https://wa.me/242066123456?text=Bonjour' } }]);
    expect(resultat).toEqual({ ok: true, url: 'https://wa.me/242066123456?text=Bonjour', message: MESSAGE });
    expect(openWhatsApp).not.toHaveBeenCalled();
    expect(open).not.toHaveBeenCalled();
  });

  test("un refus de l'hôte passe à Android", async () => {
    installerHote({
      ouvrir_url_externe: () => {
        throw "Seule l'ouverture volontaire de WhatsApp est autorisée.";
      },
    });
    const openWhatsApp = vi.fn(async () => ({}));
    installerAndroid({ openWhatsApp });
    const open = vi.fn();
    vi.stubGlobal('open', open);
    expect((await ouvrirWhatsApp('a', '1')).ok).toBe(true);
    expect(openWhatsApp).toHaveBeenCalledWith({ url: 'https://wa.me/1?text=a' });
    expect(open).not.toHaveBeenCalled();
  });

  test('tout échoue : une nouvelle fenêtre sans lien vers la page, et la réponse reste ok', async () => {
    installerHote({});
    installerAndroid({ openWhatsApp: async () => { throw new Error('absent'); } });
    const open = vi.fn(() => {
      throw new Error('fenêtre bloquée');
    });
    vi.stubGlobal('open', open);
    expect(await ouvrirWhatsApp('a', '1')).toEqual({ ok: true, url: 'https://wa.me/1?text=a', message: MESSAGE });
    expect(open).toHaveBeenCalledWith('https://wa.me/1?text=a', '_blank', 'noopener,noreferrer');
  });

  test('partagerSurWhatsApp envoie au numéro du support par défaut', async () => {
    configuration.telephoneEditeurChiffres = '242050000000';
    const open = vi.fn();
    vi.stubGlobal('open', open);
    expect(await partagerSurWhatsApp('Rapport')).toBeUndefined();
    expect(open).toHaveBeenCalledWith('https://wa.me/242050000000?text=Rapport', '_blank', 'noopener,noreferrer');
  });
});
