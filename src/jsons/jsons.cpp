// PLACEHOLDER until the JSON library is built.
