// A staff phone's Wi-Fi between chromium and the owner's LAN server, as a TCP relay on loopback that
// the test controls. Open, it passes every byte both ways, at the speed of a slow live link (latency
// each way, bytes per second each way), as a phone's Wi-Fi does. Cut (the phone out of range), it
// accepts connections but lets no byte through either way, as a link that drops its packets does:
// nothing is refused, nothing comes back. Open again, what the connections still open sent goes
// through in order, as TCP's retransmissions would carry it; a connection that the phone closed
// during the cut is gone with what it sent (its retransmissions ended with it). The slow link is
// the relay's own, not chromium's network emulation: with the emulation, a page's requests whose
// whole replies and ends had come through the relay now and then never ended in chromium.
import { createServer, connect, type Server, type Socket } from 'node:net';

export interface RelaisLien {
  /** The relay's address: pages opened there reach the owner's server through the link. */
  readonly url: string;
  couper(): void;
  /**
   * The requests whose start the relay received from the phone since the last cut began, while the
   * link was cut, as their method and path ("POST /api/wifi/mutate"): what the cut really holds.
   * A request the browser kept in its own queue during the cut is not among them.
   */
  requetesRecuesEnCoupure(): readonly string[];
  /**
   * The link is back. With `perdre`, what was sent during the cut never arrives: the connections
   * then open are dropped, as when the phone stopped retransmitting before the link came back.
   */
  retablir(options?: { perdre?: boolean }): void;
  fermer(): Promise<void>;
}

/** The slow live link: `latenceMs` each way, `octetsParSeconde` each way. */
export interface OptionsLien {
  latenceMs: number;
  octetsParSeconde: number;
}

/** A phone's link as measured on a slow Wi-Fi: 150 ms there and back, 200,000 bytes/s each way. */
export const LIEN_LENT: OptionsLien = { latenceMs: 75, octetsParSeconde: 200_000 };

/**
 * One way of one connection over the slow link: each part leaves once the parts before it have
 * gone at the link's rate, and arrives its latency later, in order; the end follows the last part.
 */
class Sens {
  private readonly file: { arrivee: number; morceau: Buffer | null }[] = [];
  private libreA = 0;
  private minuterie: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly lien: OptionsLien,
    private readonly coupe: () => boolean,
  ) {}

  cible: Socket | null = null;

  /** A part to carry, or the end (`null`). */
  porter(morceau: Buffer | null): void {
    const maintenant = Date.now();
    const depart = Math.max(maintenant, this.libreA);
    this.libreA = depart + ((morceau?.length ?? 0) * 1000) / this.lien.octetsParSeconde;
    this.file.push({ arrivee: this.libreA + this.lien.latenceMs, morceau });
    this.pomper();
  }

  /** Hands over what has arrived, unless the link is cut; waits for the next part. */
  pomper(): void {
    if (this.minuterie) clearTimeout(this.minuterie);
    this.minuterie = null;
    if (this.coupe()) return;
    const maintenant = Date.now();
    while (this.file.length > 0 && this.file[0]!.arrivee <= maintenant) {
      const { morceau } = this.file.shift()!;
      const cible = this.cible;
      if (!cible || cible.destroyed) continue;
      if (morceau) cible.write(morceau);
      else cible.end();
    }
    if (this.file.length > 0) this.minuterie = setTimeout(() => this.pomper(), Math.max(1, this.file[0]!.arrivee - maintenant));
  }

  abandonner(): void {
    if (this.minuterie) clearTimeout(this.minuterie);
    this.minuterie = null;
    this.file.length = 0;
  }
}

/** One phone connection: what waits to go each way while the link is cut, and each way of the link. */
interface Connexion {
  telephone: Socket;
  /** Opened when the first bytes may pass: a connection begun during a cut reaches the server at its end. */
  maitre: Socket | null;
  versMaitre: Buffer[];
  finVersMaitre: boolean;
  versTelephone: Buffer[];
  finVersTelephone: boolean;
  montant: Sens;
  descendant: Sens;
}

/** The request lines ("POST /path HTTP/1.1") that begin in a part sent by the phone. */
const LIGNE_REQUETE = /(?:^|\r\n)([A-Z]+) ([^\s?]+)\S* HTTP\/1\.[01]\r\n/g;

/** The starts of requests in a part the phone sent, as their method and path. */
function requetesDans(morceau: Buffer): string[] {
  return [...morceau.toString('latin1').matchAll(LIGNE_REQUETE)].map(([, methode, chemin]) => `${methode} ${chemin}`);
}

export async function ouvrirRelais(portServeur: number, lien: OptionsLien = LIEN_LENT, hote = '127.0.0.1'): Promise<RelaisLien> {
  let coupe = false;
  const connexions = new Set<Connexion>();
  let recuesEnCoupure: string[] = [];

  const ecrire = (sens: Sens, morceaux: Buffer[], fin: boolean) => {
    for (const morceau of morceaux) sens.porter(morceau);
    if (fin) sens.porter(null);
  };

  // Lets through what waits, unless the link is cut.
  const pomper = (c: Connexion) => {
    if (coupe) return;
    if (!c.maitre) {
      if (c.versMaitre.length === 0 && !c.finVersMaitre && c.telephone.destroyed) {
        connexions.delete(c);
        return;
      }
      ouvrirVersMaitre(c);
    }
    ecrire(c.montant, c.versMaitre.splice(0), c.finVersMaitre);
    c.finVersMaitre = false;
    ecrire(c.descendant, c.versTelephone.splice(0), c.finVersTelephone);
    c.finVersTelephone = false;
  };

  const ouvrirVersMaitre = (c: Connexion) => {
    const maitre = connect({ port: portServeur, host: hote, allowHalfOpen: true });
    c.maitre = maitre;
    c.montant.cible = maitre;
    maitre.on('data', (morceau: Buffer) => {
      c.versTelephone.push(morceau);
      pomper(c);
    });
    maitre.on('end', () => {
      c.finVersTelephone = true;
      pomper(c);
    });
    maitre.on('close', () => {
      if (c.telephone.destroyed) connexions.delete(c);
    });
    maitre.on('error', () => {});
  };

  const serveur: Server = createServer({ allowHalfOpen: true }, (telephone) => {
    const enCoupure = () => coupe;
    const c: Connexion = {
      telephone,
      maitre: null,
      versMaitre: [],
      finVersMaitre: false,
      versTelephone: [],
      finVersTelephone: false,
      montant: new Sens(lien, enCoupure),
      descendant: new Sens(lien, enCoupure),
    };
    c.descendant.cible = telephone;
    connexions.add(c);
    telephone.on('data', (morceau: Buffer) => {
      if (coupe) recuesEnCoupure.push(...requetesDans(morceau));
      c.versMaitre.push(morceau);
      pomper(c);
    });
    telephone.on('end', () => {
      c.finVersMaitre = true;
      pomper(c);
    });
    telephone.on('close', () => {
      // Closed during a cut: nothing it sent since reaches the server, and the server's side of
      // it, if any, is dropped as the phone's retransmissions stop.
      if (coupe) {
        c.versMaitre = [];
        c.montant.abandonner();
        c.descendant.abandonner();
        c.maitre?.destroy();
        connexions.delete(c);
        return;
      }
      // The end goes behind what the phone sent before it.
      if (c.maitre && !c.maitre.destroyed) c.montant.porter(null);
      else connexions.delete(c);
    });
    telephone.on('error', () => {});
    if (!coupe) ouvrirVersMaitre(c);
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const adresse = serveur.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;

  return {
    url: `http://127.0.0.1:${port}`,
    couper() {
      if (!coupe) recuesEnCoupure = [];
      coupe = true;
    },
    requetesRecuesEnCoupure: () => [...recuesEnCoupure],
    retablir({ perdre = false } = {}) {
      if (perdre) {
        for (const c of connexions) {
          c.montant.abandonner();
          c.descendant.abandonner();
          c.telephone.destroy();
          c.maitre?.destroy();
        }
        connexions.clear();
      }
      coupe = false;
      for (const c of [...connexions]) {
        pomper(c);
        c.montant.pomper();
        c.descendant.pomper();
      }
    },
    async fermer() {
      for (const c of connexions) {
        c.montant.abandonner();
        c.descendant.abandonner();
        c.telephone.destroy();
        c.maitre?.destroy();
      }
      connexions.clear();
      await new Promise<void>((ok) => serveur.close(() => ok()));
    },
  };
}
