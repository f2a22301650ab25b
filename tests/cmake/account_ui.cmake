# Tests of this area (tarvo_add_test) and the fixtures it adds to tarvo_testsupport.
