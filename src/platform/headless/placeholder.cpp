// Keeps the seam library non-empty until its portable parts land.
