// libFuzzer target for the LAN request reader: any bytes, in any split, read the same way and
// give a well-formed request or none.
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
    lecteur.recevoir(octets.substr(i, morceau));
  }
  if (lecteur.etat() == Etat::Tete || lecteur.etat() == Etat::Corps) lecteur.fin_de_flux();
  return lecteur;
}

void exiger(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  // Past the header limit the outcome depends on the size of the read that crosses it.
  if (taille == 0 || taille > 60000) return 0;
  // The first byte chooses the size of the reads.
  const std::size_t morceau = 1 + donnees[0] % 64;
  const std::string_view octets(reinterpret_cast<const char*>(donnees) + 1, taille - 1);

  const LecteurRequeteHttp entier = lire(octets, octets.size() + 1);
  const LecteurRequeteHttp decoupe = lire(octets, morceau);
  exiger(entier.etat() == decoupe.etat());
  exiger(entier.etat() == Etat::Complete || entier.etat() == Etat::Abandon);
  if (entier.etat() != Etat::Complete) return 0;

  const kestro::RequeteHttp& a = entier.requete();
  const kestro::RequeteHttp& b = decoupe.requete();
  exiger(a.methode == b.methode && a.chemin == b.chemin && a.requete == b.requete && a.jeton == b.jeton &&
         a.corps == b.corps);
  exiger(!a.methode.empty());
  exiger(kestro::utf8_avec_remplacement(a.chemin) == a.chemin);
  exiger(a.longueur_contenu <= kestro::CORPS_MAX_HTTP && a.corps.size() <= a.longueur_contenu);
  const std::string valeur = kestro::parametre_requete(a.requete, "identifiant");
  exiger(kestro::utf8_avec_remplacement(valeur) == valeur);
  (void)kestro::rogner_blancs(valeur);
  (void)kestro::minuscules_unicode(valeur);
  return 0;
}
