// Keeps a support library non-empty.
