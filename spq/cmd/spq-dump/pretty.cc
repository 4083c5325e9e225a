// JSON payload rendering: filled in with prettyJSON.
