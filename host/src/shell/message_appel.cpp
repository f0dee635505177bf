/*
 * Turns an incoming message into a command name with its arguments, and turns a command's result
 * into the reply envelope that is sent back.
 */
#include "shell/message_appel.h"

namespace kestro {

std::optional<AppelCommande> lire_appel(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto commande = message.find("commande");
  if (commande == message.end() || !commande->is_string()) return std::nullopt;
  // This is static so that the returned reference to args stays valid after the call when the
  // message has none; other keys in the message are not read here.
  static const nlohmann::json kSansArguments = nlohmann::json::object();
  const auto args = message.find("args");
  return AppelCommande{commande->get<std::string>(), args != message.end() ? *args : kSansArguments};
}

nlohmann::json enveloppe_reponse(const ResultatCommande& resultat) {
  nlohmann::json enveloppe = {{"ok", resultat.reussi()}};
  if (!resultat.reussi()) {
    enveloppe["erreur"] = resultat.texte;
  } else if (resultat.genre == ResultatCommande::Genre::Texte) {
    enveloppe["valeur"] = resultat.texte;
  } else {
    enveloppe["valeur"] = nullptr;
  }
  return enveloppe;
}

}  // namespace kestro
