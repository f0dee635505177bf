#pragma once
// Tests and benchmarks only (`--test-sonde`): once the page is loaded, calls host commands through
// the page's invoker, prints the outcome on standard output, then the window's size after asking
// for one below its minimum, and closes the window. Nothing here runs in normal use.
// With KESTRO_SONDE_ETAPES (a JSON file: a list of steps), it plays those steps instead: scripts
// run in the page, keys pressed on the window as a keyboard would, a window size, and the
// release of the page's files held back (those whose path holds one of the texts of
// KESTRO_SONDE_RETENIR, separated by commas, wait until a "liberer" step, as on a slow link).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestro {

struct SondeFenetre {
  GtkWidget* fenetre = nullptr;  // closed when the probe ends
  int statut = 0;                // the program's exit status: 1 once the probe failed
  bool premiere_commande_vue = false;
  std::chrono::steady_clock::time_point depart = std::chrono::steady_clock::now();
  WebKitWebView* vue = nullptr;
  // The steps, once read: started at the first load only.
  bool etapes_lancees = false;
  nlohmann::json etapes = nlohmann::json::array();
  size_t etape = 0;
  // The page's files held back, and how the window serves one once released.
  std::vector<std::string> motifs_retenus;
  bool liberees = false;
  std::vector<WebKitURISchemeRequest*> retenues;
  void (*servir)(WebKitURISchemeRequest*, gpointer) = nullptr;
  gpointer donnees_servir = nullptr;
};

// Reads KESTRO_SONDE_RETENIR; the window serves a request with `servir(requete, donnees)`.
void sonde_preparer(SondeFenetre& sonde, void (*servir)(WebKitURISchemeRequest*, gpointer), gpointer donnees);

// True when the request is held back (the probe answers it at its "liberer" step).
bool sonde_retenir(SondeFenetre& sonde, WebKitURISchemeRequest* requete);

// At the first command from the page, prints on standard error how long it took since start-up.
void sonde_noter_commande(SondeFenetre& sonde);

// Once the page is loaded: runs the probe script, or the steps of KESTRO_SONDE_ETAPES (once, at
// the first load). KESTRO_SONDE_MANIFESTE (tests, with a fake curl) also sends one long command
// through the pool.
void sonde_lancer(SondeFenetre& sonde, WebKitWebView* vue);

// The probe failed: prints "SONDE_ERREUR <erreur>" when `erreur` is not empty, then closes the window.
void sonde_echouer(SondeFenetre& sonde, const std::string& erreur);

// Fails the probe when it has not ended within a minute.
void sonde_armer_delai(SondeFenetre& sonde);

}  // namespace kestro
