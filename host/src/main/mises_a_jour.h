#pragma once
// Update manifest fetch and installer download, through the system's curl.
#include <optional>
#include <string>
#include <string_view>

#include "commun/resultat_commande.h"
#include "platform/processus.h"

namespace kestro {

inline constexpr const char* kAgentUtilisateurMaj = "KESTRO-App/2.1";

// Addresses of the maker's update service (byte for byte, case-sensitive).
bool url_manifeste_autorisee(const std::string& url);
bool url_telechargement_autorisee(const std::string& url);

// Blocking step of the manifest command: the JSON text of {body, error, status}; never fails.
std::string requete_manifeste_curl(const std::string& url);

// The manifest reply built from curl's run (kept apart so that every outcome can be checked).
std::string reponse_http_native(const plateforme::ResultatProcessus& execution);

// `sha256Attendu` trimmed and lower-cased; nothing unless exactly 64 bytes remain.
std::optional<std::string> normaliser_empreinte(std::string_view attendu);

// The installer's file name: the cleaned name, with ".exe" added when it does not end so.
std::string nom_fichier_installeur(std::string_view nom_fichier);

// Blocking step of the download command: download, check, start; the JSON result or a message.
ResultatCommande telecharger_verifier_lancer_installeur(const std::string& url, const std::string& nom_fichier,
                                                        const std::string& empreinte_attendue);

// "Ouverture de l'installeur impossible : " followed by the system's error text.
std::string message_echec_installeur(const std::string& erreur_systeme);

}  // namespace kestro
