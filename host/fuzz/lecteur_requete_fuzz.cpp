// libFuzzer target for the LAN request reader: any bytes, in any split, read the same way and
// give a well-formed request whose body is whole, a request left incomplete, a refused head (its
// framing, or a body too large), or none; past the header limit, exactly as the limit says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commun/texte_utf8.h"
#include "lan/requete_http.h"
#include "lan/texte_wifi.h"

namespace {

using kestro::LecteurRequeteHttp;
using Etat = LecteurRequeteHttp::Etat;

LecteurRequeteHttp lire(std::string_view octets, std::size_t morceau) {
  LecteurRequeteHttp lecteur;
  for (std::size_t i = 0; i < octets.size(); i += morceau) {
    if (lecteur.etat() != Etat::Tete && lecteur.etat() != Etat::Corps) break;
    const bool dans_tete = lecteur.etat() == Etat::Tete;
    lecteur.recevoir(octets.substr(i, morceau));
    // As the server does once a header announces a body still to come.
    if (dans_tete && lecteur.etat() == Etat::Corps) lecteur.reserver_corps();
  }
  if (lecteur.etat() == Etat::Tete || lecteur.etat() == Etat::Corps) lecteur.fin_de_flux();
  return lecteur;
}

void exiger(bool condition) {
  if (!condition) __builtin_trap();
}

// The size of the reads: 1 to 64 bytes, or larger ones up to the server's 4,096.
std::size_t taille_des_lectures(std::uint8_t choix) {
  if (choix < 64) return 1 + choix;
  if (choix == 255) return kestro::TAILLE_LECTURE_HTTP;
  return 16u * (choix - 63u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const std::size_t morceau = taille_des_lectures(donnees[0]);
  const std::string_view octets(reinterpret_cast<const char*>(donnees) + 1, taille - 1);

  const LecteurRequeteHttp entier = lire(octets, octets.size() + 1);
  const LecteurRequeteHttp decoupe = lire(octets, morceau);
  const auto finie = [](Etat etat) { return etat != Etat::Tete && etat != Etat::Corps; };
  exiger(finie(entier.etat()) && finie(decoupe.etat()));

  // Reading goes on while at most 65,535 bytes have been received: the header end counts when it
  // arrives by the read that crosses the limit, so past it the outcome depends on the reads' size.
  const std::size_t fin = octets.find("\r\n\r\n");
  const bool tete_lue = fin != std::string_view::npos &&
                        ((fin + 4 + morceau - 1) / morceau - 1) * morceau <= kestro::LIMITE_TETE_HTTP;
  if (!tete_lue) {
    exiger(decoupe.etat() == Etat::Abandon);
    return 0;
  }
  exiger(entier.etat() == decoupe.etat());
  const kestro::RequeteHttp& a = entier.requete();
  const kestro::RequeteHttp& b = decoupe.requete();
  exiger(a.refus_cadrage == b.refus_cadrage);
  exiger((entier.etat() == Etat::Refus) ==
         (a.refus_cadrage == 400 || a.refus_cadrage == 411 || a.refus_cadrage == 413));
  // A refused head keeps nothing of its body; only a body too large has a length, past the limit.
  if (entier.etat() == Etat::Refus) {
    exiger(a.corps.empty() && b.corps.empty() && a.longueur_contenu == b.longueur_contenu);
    exiger((a.refus_cadrage == 413) == (a.longueur_contenu > kestro::CORPS_MAX_HTTP));
    exiger(a.refus_cadrage == 413 || a.longueur_contenu == 0);
  }
  if (entier.etat() == Etat::Incomplete) exiger(a.corps.size() < a.longueur_contenu && a.corps == b.corps);
  if (entier.etat() != Etat::Complete) return 0;

  exiger(a.methode == b.methode && a.chemin == b.chemin && a.requete == b.requete && a.jeton == b.jeton &&
         a.corps == b.corps);
  exiger(!a.methode.empty());
  exiger(kestro::utf8_avec_remplacement(a.chemin) == a.chemin);
  // Only a whole body is handed on.
  exiger(a.longueur_contenu <= kestro::CORPS_MAX_HTTP && a.corps.size() == a.longueur_contenu);
  const std::string valeur = kestro::parametre_requete(a.requete, "identifiant");
  exiger(kestro::utf8_avec_remplacement(valeur) == valeur);
  (void)kestro::rogner_blancs(valeur);
  (void)kestro::minuscules_unicode(valeur);
  return 0;
}
