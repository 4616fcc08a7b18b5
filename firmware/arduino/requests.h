/* The host's requests taken from the line one frame at a time, checked and carried out. */
#ifndef REQUESTS_H
#define REQUESTS_H

/* Carries out the oldest request once it is whole; returns at once when none is. */
void requests_serve(void);

#endif
