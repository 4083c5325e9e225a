// Frame reading: filled in with ReadFqueueData.
