# Sources of this area are added to tarvo_core or tarvo_ui here.
