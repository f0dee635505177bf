#pragma once
// The page's local needs: saving a file under Documents, opening an allowed link, the machine id.
#include <string>

#include "commun/resultat_commande.h"

namespace kestro {

// Text of the identifier when no machine identifier can be read.
inline constexpr const char* kSourceAppareilRepli = "POSTE-LOCAL-FALLBACK";

// Writes the decoded base64 content as <Documents>/<dossierApp>/<nomFichier> and answers its path.
ResultatCommande enregistrer_fichier_local(const std::string& dossier_app, const std::string& nom_fichier,
                                           const std::string& contenu_base64, bool ouvrir_apres);

// Opens a WhatsApp click-to-chat link or a page of the maker's web site; answers nothing.
ResultatCommande ouvrir_url_externe(const std::string& url);

// The machine identifier, or "POSTE-LOCAL-FALLBACK"; never fails.
ResultatCommande lire_source_appareil();

// Whether `url` begins with one of the allowed link prefixes (byte for byte).
bool lien_externe_autorise(const std::string& url);

}  // namespace kestro
