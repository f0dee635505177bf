// Opening WhatsApp with a message ready to send.
import { configApplication } from '../catalogue';
import { appelerAndroid } from './android';
import { pontAndroid, pontHote } from './detection';
import type { ResultatNatif } from './types';

const PREFIXE_CLIC_POUR_DISCUTER = 'https://wa.me/';

const MESSAGE_OUVERT = "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

const chiffresDe = (telephone: unknown) => String(telephone ?? '').replace(/\D/g, '');

/**
 * The click-to-chat link for the digits of `telephone`, or of `repli` (the support number unless
 * the caller says otherwise) when it has none. Without any digit at all the link opens WhatsApp
 * without a recipient, and the user picks one.
 */
export function lienWhatsApp(
  texte: string,
  telephone: string = configApplication.telephoneEditeurChiffres,
  repli: string = configApplication.telephoneEditeurChiffres,
): string {
  const chiffres = chiffresDe(telephone) || chiffresDe(repli);
  return `${PREFIXE_CLIC_POUR_DISCUTER}${chiffres}?text=${encodeURIComponent(texte)}`;
}

/** Never fails: each back end that fails hands over to the next, the browser window last. */
export async function ouvrirWhatsApp(
  texte: string,
  telephone: string = configApplication.telephoneEditeurChiffres,
  repli: string = configApplication.telephoneEditeurChiffres,
): Promise<ResultatNatif> {
  const url = lienWhatsApp(texte, telephone, repli);
  const resultat: ResultatNatif = { ok: true, url, message: MESSAGE_OUVERT };
  const hote = pontHote();
  if (hote) {
    try {
      await hote('ouvrir_url_externe', { url });
      return resultat;
    } catch {
      /* next back end */
    }
  }
  const android = pontAndroid();
  if (android) {
    try {
      await appelerAndroid(android, 'openWhatsApp', { url });
      return resultat;
    } catch {
      /* next back end */
    }
  }
  try {
    globalThis.open?.(url, '_blank', 'noopener,noreferrer');
  } catch {
    /* a blocked window leaves the user the message */
  }
  return resultat;
}

/** The form the screens call: fire and forget. */
export async function partagerSurWhatsApp(
  texte: string,
  telephone: string = configApplication.telephoneEditeurChiffres,
  repli: string = configApplication.telephoneEditeurChiffres,
): Promise<void> {
  await ouvrirWhatsApp(texte, telephone, repli);
}

