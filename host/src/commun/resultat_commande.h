#pragma once
// What a host command answers to the page: a text, nothing (null for the page), or a French failure.
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kestro {

struct ResultatCommande {
  enum class Genre { Texte, Rien, Echec };
  Genre genre = Genre::Rien;
  std::string texte;  // the text for Texte, the French message for Echec

  // A success carrying a text (a plain value or a JSON document as text).
  static ResultatCommande valeur(std::string t) { return {Genre::Texte, std::move(t)}; }
  // A success carrying nothing.
  static ResultatCommande rien() { return {Genre::Rien, {}}; }
  // A failure with its French message.
  static ResultatCommande echec(std::string message) { return {Genre::Echec, std::move(message)}; }

  bool reussi() const { return genre != Genre::Echec; }
};

// A one-shot reply channel: the first answer goes through, later ones are ignored, and a call
// whose every copy is dropped unanswered is answered with a failure.
class CanalReponse {
 public:
  using Fonction = std::function<void(const ResultatCommande&)>;
  explicit CanalReponse(Fonction envoyer);
  void repondre(const ResultatCommande& resultat) const;

 private:
  struct Etat;
  std::shared_ptr<Etat> etat_;
};

}  // namespace kestro
