#pragma once
// The fixed configuration the host starts its window with: identity, window, security policy.
#include <optional>
#include <string>

namespace kestro {

struct IdentiteApplication {
  std::string nom_produit = "KESTRO Ombreval Pro";
  std::string version = "2.2.0";
  // Names the page's data folder: it must stay the same from one version to the next.
  std::string identifiant = "com.kestro.ombreval";
  std::string editeur = "KESTRO";
  std::string description = "KESTRO Ombreval Pro — Application hors ligne Windows";
  std::string nom_paquet = "kestro-ombreval";
};

struct FenetreApplication {
  std::string label = "main";
  std::string page = "index.html";
  std::string titre = "KESTRO Ombreval Pro";
  int largeur = 1200;
  int hauteur = 800;
  int largeur_min = 360;
  int hauteur_min = 560;
};

// Scheme and host from which the window's page is served (the application's own origin).
inline constexpr const char* kSchemaApplication = "kestro";
inline constexpr const char* kOrigineApplication = "kestro://app";

struct ContexteApplication {
  IdentiteApplication identite;
  FenetreApplication fenetre;
  // Sent as a header with every page reply of the application's scheme.
  std::string politique_securite;
  // Development only: the page comes from this local server instead of the embedded files.
  std::optional<std::string> url_developpement;
};

// The content security policy text of the window's page.
std::string politique_securite_contenu();

// Assembles the context; `url_developpement` only for a development run.
ContexteApplication creer_contexte_application(std::optional<std::string> url_developpement = std::nullopt);

// Whether a development address is a plain-http address on this machine (the page it loads
// reaches the host's commands, so nothing else is accepted).
bool url_developpement_acceptable(const std::string& url);

}  // namespace kestro
