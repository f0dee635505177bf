// Reading what a collaborator types or pastes on the join screen: six digits, or a whole
// invitation link whose address says where the owner's device is.

export interface SaisieInvitation {
  /** The code found: six digits, or fewer when the text holds fewer. */
  code: string;
  /** The link's scheme, address and port; empty when the text gives none worth using. */
  baseDetectee: string;
}

function octetsIpv4(hote: string): number[] | null {
  const morceaux = hote.split('.');
  if (morceaux.length !== 4 || !morceaux.every((m) => /^\d{1,3}$/.test(m))) return null;
  const octets = morceaux.map(Number);
  return octets.every((o) => o <= 255) ? octets : null;
}

/**
 * Whether an address may be an owner's device on the same network: loopback, private
 * (10/8, 172.16/12, 192.168/16), link-local, or a ".local" name. A link pointing anywhere else
 * is never used as the place to send codes, PINs and records to.
 */
export function hoteReseauLocal(hote: string): boolean {
  const nom = hote.toLowerCase();
  if (nom === 'localhost' || nom.endsWith('.local')) return /^[a-z0-9.-]+$/.test(nom);
  if (nom.startsWith('[') && nom.endsWith(']')) {
    const v6 = nom.slice(1, -1);
    return v6 === '::1' || /^fe[89ab][0-9a-f]:/.test(v6);
  }
  const o = octetsIpv4(nom);
  if (!o) return false;
  return (
    o[0] === 127 ||
    o[0] === 10 ||
    (o[0] === 172 && o[1] >= 16 && o[1] <= 31) ||
    (o[0] === 192 && o[1] === 168) ||
    (o[0] === 169 && o[1] === 254)
  );
}

/** "http(s)://host[:port]" of a link, kept only when the host is on the local network. */
export function baseReseauLocal(texte: string): string {
  const lien = /^(https?):\/\/([^/\s?#]*)/i.exec(texte);
  if (!lien) return '';
  const autorite = lien[2].replace(/\/+$/, '');
  // Credentials in a link are never followed.
  if (!autorite || autorite.includes('@')) return '';
  const partie = /^(\[[^\]]*\]|[^:]+)(?::(\d{1,5}))?$/.exec(autorite);
  if (!partie || !hoteReseauLocal(partie[1])) return '';
  if (partie[2] !== undefined && Number(partie[2]) > 65535) return '';
  return `${lien[1].toLowerCase()}://${autorite}`;
}

export function analyserSaisieInvitation(texte: string): SaisieInvitation {
  const saisie = String(texte ?? '').trim();
  const parametre = /[?&]invite=(\d{6})\b/i.exec(saisie);
  if (parametre) return { code: parametre[1], baseDetectee: baseReseauLocal(saisie) };
  const chiffres = saisie.replace(/\D/g, '');
  return { code: chiffres.slice(0, 6), baseDetectee: '' };
}
