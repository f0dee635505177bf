#pragma once
// Tests and benchmarks only (`--test-sonde`): once the page is loaded, calls host commands through
// the page's invoker, prints the outcome on standard output, then the window's size after asking
// for one below its minimum, and closes the window. Nothing here runs in normal use.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace kestro {

struct SondeFenetre {
  GtkWidget* fenetre = nullptr;  // closed when the probe ends
  int statut = 0;                // the program's exit status: 1 once the probe failed
  bool premiere_commande_vue = false;
  std::chrono::steady_clock::time_point depart = std::chrono::steady_clock::now();
};

// At the first command from the page, prints on standard error how long it took since start-up.
void sonde_noter_commande(SondeFenetre& sonde);

// Once the page is loaded: runs the probe script. KESTRO_SONDE_MANIFESTE (tests, with a fake curl)
// also sends one long command through the pool.
void sonde_lancer(SondeFenetre& sonde, WebKitWebView* vue);

// The probe failed: prints "SONDE_ERREUR <erreur>" when `erreur` is not empty, then closes the window.
void sonde_echouer(SondeFenetre& sonde, const std::string& erreur);

// Fails the probe when it has not ended within a minute.
void sonde_armer_delai(SondeFenetre& sonde);

}  // namespace kestro
