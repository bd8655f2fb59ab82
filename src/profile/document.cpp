// PLACEHOLDER until the profile document is built.
